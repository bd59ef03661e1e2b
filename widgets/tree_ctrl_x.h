#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTreeWidget>

#include <optional>

// A tree whose items can show their own colour and font, chosen by item
// text: every item with that text (exact, letter case included) shows the
// format. A selected item is drawn in the system's selection colours.
// Items also have a bold state of their own (SetItemBold), independent of
// the format map.
class CTreeCtrlX : public QTreeWidget {
  Q_OBJECT

 public:
  struct ItemFormat {
    QColor colour;              // invalid: no colour of its own
    std::optional<QFont> font;  // none: the tree's own font
  };

  // The format states of the track tree: not tested, test running (red,
  // italic, underlined, bold), tested (green).
  enum FormatState { kPlain = 0, kRunning = 1, kTested = 2 };

  explicit CTreeCtrlX(QWidget* parent = nullptr);

  // The first item with that text among the items on screen (expanded
  // branches inside the visible area only), or null.
  QTreeWidgetItem* FindVisibleItem(const QString& text) const;
  void SetItemBold(const QString& text, bool bold);
  bool IsItemBold(const QString& text) const;
  static bool IsBold(const QTreeWidgetItem* item);

  // Keep the other half of an existing entry; a new entry gets the tree's
  // own font, or no colour.
  void SetItemColor(const QString& text, const QColor& colour);
  void SetItemFont(const QString& text, const QFont& font);
  // 0 plain (entry removed, bold cleared), 1 red italic underlined bold,
  // 2 green; other values change nothing.
  void SetItemFormatState(const QString& text, int state);
  // 0 when the text has no entry, 1 when its colour is red, 2 otherwise.
  int GetItemFormatState(const QString& text) const;
  // Only `text` is coloured red (and made bold); other items keep their bold
  // state.
  void HighlightOnly(const QString& text);
  // Empties the format map and deletes every item.
  void ClearAllItems();

  std::optional<ItemFormat> FormatOf(const QString& text) const;

 private:
  QHash<QString, ItemFormat> formats_;
};

// The number of direct children of `item` (of the invisible root when null).
int GetTreeChildCount(const QTreeWidget& tree, const QTreeWidgetItem* item);
