/*
 * Keeps a list of pages and turns them into tabs in a separate step, Show, which can be called
 * again after more pages were added. The tab index equals the index in pages_, and current_
 * follows the tab the operator picks.
 */
#include "tracking/ui/tab_sheet.h"

#include "tracking/ui/scroll_dialog.h"

CTabSheet::CTabSheet(QWidget* parent) : QTabWidget(parent) {
  // A tab the operator picks becomes the current page.
  connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    if (index >= 0 && index < count_) current_ = index;
  });
}

bool CTabSheet::AddPage(const QString& title, QWidget* page, int template_id) {
  if (count_ >= kMaxPages || page == nullptr) return false;
  pages_[count_] = {title, template_id, page};
  ++count_;
  return true;
}

void CTabSheet::Show() {
  // shown_ continues where the last call ended, so no page becomes a tab twice.
  for (; shown_ < count_; ++shown_) {
    Entry& entry = pages_[shown_];
    if (entry.page.isNull()) {
      addTab(new QWidget(this), entry.title);  // keeps the later tabs at their indexes
      continue;
    }
    // This has to come before addTab: the sheet resizes its tabs, and a scroll page takes its size
    // at initialisation as its content size.
    if (auto* scroll = qobject_cast<CScrollDialog*>(entry.page.data()); scroll && !scroll->IsInitialised()) {
      scroll->OnInitDialog();
    }
    addTab(entry.page, entry.title);
  }
  if (count_ > 0 && currentIndex() != current_) setCurrentIndex(current_);
}

int CTabSheet::SetCurrentPage(int n) {
  if (n < 0 || n >= count_) return -1;
  const int previous = current_;
  current_ = n;
  // A page that is not a tab yet cannot be shown.
  if (n < QTabWidget::count()) setCurrentIndex(n);
  return previous;
}

QWidget* CTabSheet::Page(int n) const { return n >= 0 && n < count_ ? pages_[n].page.data() : nullptr; }

int CTabSheet::TemplateId(int n) const { return n >= 0 && n < count_ ? pages_[n].template_id : 0; }
