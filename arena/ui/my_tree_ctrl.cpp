/*
 * Keeps description pages beside the tree items they belong to, in pages_, a list separate from
 * the tree's own item storage. InsertItemWithPage adds a record, FindPage looks one up by item
 * address, and the delete methods drop the page and its record before freeing the item, because
 * the address is the record's key.
 */
#include "arena/ui/my_tree_ctrl.h"

#include "widgets/my_model_dialog.h"

namespace {
constexpr int kImageRole = Qt::UserRole + 301;
constexpr int kSelectedImageRole = Qt::UserRole + 302;
}  // namespace

CMyTreeCtrl::CMyTreeCtrl(QWidget* parent) : QTreeWidget(parent) { setHeaderHidden(true); }

CMyTreeCtrl::~CMyTreeCtrl() {
  // The QPointer turns null when a page has already been destroyed elsewhere, for instance by its
  // parent widget, and deleting null does nothing.
  for (auto& record : pages_) delete record.page.data();
}

QTreeWidgetItem* CMyTreeCtrl::InsertItemWithPage(const QString& text, int image, int selected_image,
                                                 CMyModelDialog* page, QTreeWidgetItem* parent,
                                                 QTreeWidgetItem* after) {
  auto* item = new QTreeWidgetItem(QStringList{text});
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selected_image);
  // An index outside the image list leaves the item without an icon, though both indices stay
  // stored under their roles.
  if (image >= 0 && image < images_.size()) item->setIcon(0, images_[image]);
  if (parent != nullptr) {
    // With `after` at index 2 the item goes in at 3. When `after` is no child of `parent`,
    // indexOfChild gives -1, the sum is 0 and the item becomes the first child.
    const int at = after != nullptr ? parent->indexOfChild(after) + 1 : parent->childCount();
    parent->insertChild(at > 0 ? at : (after != nullptr ? 0 : parent->childCount()), item);
  } else {
    const int at = after != nullptr ? indexOfTopLevelItem(after) + 1 : topLevelItemCount();
    insertTopLevelItem(at > 0 ? at : (after != nullptr ? 0 : topLevelItemCount()), item);
  }
  if (page != nullptr) pages_.push_back({page, item});
  return item;
}

CMyModelDialog* CMyTreeCtrl::FindPage(const QTreeWidgetItem* item) const {
  for (const auto& record : pages_)
    if (record.item == item) return record.page.data();
  return nullptr;
}

void CMyTreeCtrl::RemovePage(const QTreeWidgetItem* item) {
  for (auto it = pages_.begin(); it != pages_.end(); ++it) {
    if (it->item != item) continue;
    delete it->page.data();
    pages_.erase(it);
    return;
  }
}

void CMyTreeCtrl::DeleteItemTree(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  while (item->childCount() > 0) {
    // Deleting a child detaches it from its parent, so the next one moves to index 0 and the loop
    // ends.
    QTreeWidgetItem* child = item->child(0);
    RemovePage(child);
    delete child;
  }
  RemovePage(item);
  delete item;
}

void CMyTreeCtrl::DeleteAll() {
  for (auto& record : pages_) delete record.page.data();
  pages_.clear();
  clear();
}

int CMyTreeCtrl::GetItemLevel(const QTreeWidgetItem* item) {
  int level = 0;
  // Null gives 0 too; a child of a top-level item gives 1.
  for (const QTreeWidgetItem* p = item != nullptr ? item->parent() : nullptr; p != nullptr;
       p = p->parent())
    ++level;
  return level;
}

QTreeWidgetItem* CMyTreeCtrl::GetNthChild(QTreeWidgetItem* parent, int n) const {
  if (n < 0) return nullptr;
  if (parent == nullptr) return topLevelItem(n);
  return parent->child(n);
}

QTreeWidgetItem* CMyTreeCtrl::FindChildByText(QTreeWidgetItem* parent, const QString& text) const {
  const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* child = parent != nullptr ? parent->child(i) : topLevelItem(i);
    if (child->text(0) == text) return child;
  }
  return nullptr;
}
