#pragma once

#include <QPointer>
#include <QString>
#include <QTabWidget>

#include <array>

// The tab control of the track events view's result panel: up to 16 pages,
// one shown at a time. Pages are added first and become tabs when the sheet
// is shown; a result page (CScrollDialog) is initialised then, at the size
// it was built with, before the sheet places it.
//
// The pages become children of the sheet when it shows them; a page deleted
// before the sheet simply leaves its tab.
class CTabSheet : public QTabWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxPages = 16;

  explicit CTabSheet(QWidget* parent = nullptr);

  // False when 16 pages are held (or for no page); otherwise appended.
  bool AddPage(const QString& title, QWidget* page, int template_id = 0);
  // Makes a tab of every page added since the last call; page 0 is shown.
  void Show();
  // Shows page n and returns the page that was current; -1 (nothing
  // changes) for n outside 0 to count - 1.
  int SetCurrentPage(int n);
  int GetCurrentPage() const { return current_; }
  int GetPageCount() const { return count_; }
  QWidget* Page(int n) const;
  int TemplateId(int n) const;

 private:
  struct Entry {
    QString title;
    int template_id = 0;
    QPointer<QWidget> page;
  };
  std::array<Entry, kMaxPages> pages_;
  int count_ = 0;
  int shown_ = 0;  // pages that are tabs already
  int current_ = 0;
};
