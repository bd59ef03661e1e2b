#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTreeWidget>

#include <vector>

class CMyModelDialog;

// A tree whose items can each carry a description page. The tree owns the
// pages: removing an item's page deletes it, and the tree deletes every page
// it still holds when it goes.
class CMyTreeCtrl : public QTreeWidget {
  Q_OBJECT

 public:
  explicit CMyTreeCtrl(QWidget* parent = nullptr);
  ~CMyTreeCtrl() override;

  // The pictures items name by index (image, selected image).
  void SetImageList(const QList<QIcon>& images) { images_ = images; }

  // Inserts an item under `parent` (top level when null) after `after` (at
  // the end when null). A non-null page is recorded with the item and owned
  // by the tree from now on.
  QTreeWidgetItem* InsertItemWithPage(const QString& text, int image, int selected_image,
                                      CMyModelDialog* page, QTreeWidgetItem* parent,
                                      QTreeWidgetItem* after = nullptr);
  // The page of the first record with that item, or null.
  CMyModelDialog* FindPage(const QTreeWidgetItem* item) const;
  // Deletes the page of the first record with that item and drops the record.
  void RemovePage(const QTreeWidgetItem* item);
  // Deletes the item's children with their pages, then the item and its page.
  // Only direct children's pages are removed: the program never deletes an
  // item that has grandchildren.
  void DeleteItemTree(QTreeWidgetItem* item);
  // Deletes every page and every item.
  void DeleteAll();

  // 0 for a top-level item, otherwise the number of steps up to it.
  static int GetItemLevel(const QTreeWidgetItem* item);
  // The n-th direct child of `parent` (of the top level when null), or null.
  QTreeWidgetItem* GetNthChild(QTreeWidgetItem* parent, int n) const;
  // The first direct child whose text equals `text`, or null.
  QTreeWidgetItem* FindChildByText(QTreeWidgetItem* parent, const QString& text) const;

  int PageCount() const { return static_cast<int>(pages_.size()); }

 private:
  struct PageRecord {
    QPointer<CMyModelDialog> page;
    const QTreeWidgetItem* item;
  };
  std::vector<PageRecord> pages_;
  QList<QIcon> images_;
};
