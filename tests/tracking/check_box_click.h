#pragma once

// For GUI tests (needs Qt): where a tree item's check box is drawn.

#include <QPoint>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

// The centre of the item's check box in the tree's viewport, as the style
// places it in the item's cell.
inline QPoint CheckBoxCentre(QTreeWidget& tree, QTreeWidgetItem* item) {
  QStyleOptionViewItem option;
  option.initFrom(&tree);
  option.rect = tree.visualItemRect(item);
  option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  option.text = item->text(0);
  option.checkState = item->checkState(0);
  option.showDecorationSelected = true;
  return tree.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &tree).center();
}
