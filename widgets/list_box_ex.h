#pragma once

#include <QListWidget>
#include <QString>

// A list whose items show a small picture (a resource bitmap by id) and a
// text, 25 pixels high, with a blue filled bar on the chosen item. The item
// the operator picks with the mouse (the one nearest to where the button is
// released, so below the last item means the last) or with the keys (Up and
// Down, and any other key that moves the selection) becomes the current
// item. Not sorted.
class CListBoxEx : public QListWidget {
  Q_OBJECT

 public:
  static constexpr int kItemHeight = 25;
  static constexpr int kBitmapWidth = 30;
  static constexpr int kMaxTextBytes = 259;

  explicit CListBoxEx(QWidget* parent = nullptr);

  // Appends an item; the text is cut to 259 bytes at a character boundary.
  // Returns its index.
  int AddString(const QString& text, int bitmap_id);
  // Removes the item at `index`; false when there is none.
  bool DeleteString(int index);
  // The item's text, empty when there is none.
  QString GetText(int index) const;
  int GetCount() const { return count(); }
  // The item the operator chose last, or the one set by SetCurSel; -1 when
  // none.
  int GetCurSel() const { return current_item_; }
  // Makes `index` current and selected (-1 clears), and repaints.
  void SetCurSel(int index);
  // The first item whose text equals `text`, or -1.
  int FindStringExact(const QString& text) const;

 Q_SIGNALS:
  // The operator picked another item (mouse or arrow keys).
  void CurrentItemPicked(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PickItem(int index);

  int current_item_ = -1;
};
