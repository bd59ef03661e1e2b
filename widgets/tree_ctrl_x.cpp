#include "widgets/tree_ctrl_x.h"

#include <QStyledItemDelegate>

#include "widgets/color_ref.h"

namespace {

constexpr int kBoldRole = Qt::UserRole + 101;

class CTreeCtrlXDelegate final : public QStyledItemDelegate {
 public:
  CTreeCtrlXDelegate(CTreeCtrlX* tree) : QStyledItemDelegate(tree), tree_(tree) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const bool bold = index.data(kBoldRole).toBool();
    if (bold) option->font.setBold(true);
    if (option->state & QStyle::State_Selected) return;
    const auto format = tree_->FormatOf(index.data(Qt::DisplayRole).toString());
    if (!format) return;
    QFont font = format->font.value_or(tree_->font());
    if (bold) font.setBold(true);
    option->font = font;
    if (format->colour.isValid()) option->palette.setColor(QPalette::Text, format->colour);
  }

 private:
  CTreeCtrlX* tree_;
};

}  // namespace

CTreeCtrlX::CTreeCtrlX(QWidget* parent) : QTreeWidget(parent) {
  setItemDelegate(new CTreeCtrlXDelegate(this));
  setHeaderHidden(true);
}

QTreeWidgetItem* CTreeCtrlX::FindVisibleItem(const QString& text) const {
  QTreeWidgetItem* item = itemAt(QPoint(1, 1));
  const int bottom = viewport()->height();
  while (item != nullptr && visualItemRect(item).top() < bottom) {
    if (item->text(0) == text) return item;
    item = itemBelow(item);
  }
  return nullptr;
}

bool CTreeCtrlX::IsBold(const QTreeWidgetItem* item) {
  return item != nullptr && item->data(0, kBoldRole).toBool();
}

void CTreeCtrlX::SetItemBold(const QString& text, bool bold) {
  if (QTreeWidgetItem* item = FindVisibleItem(text)) item->setData(0, kBoldRole, bold);
}

bool CTreeCtrlX::IsItemBold(const QString& text) const { return IsBold(FindVisibleItem(text)); }

void CTreeCtrlX::SetItemColor(const QString& text, const QColor& colour) {
  formats_[text].colour = colour;  // a new entry keeps the tree's font
  viewport()->update();
}

void CTreeCtrlX::SetItemFont(const QString& text, const QFont& font) {
  formats_[text].font = font;  // a new entry has no colour
  viewport()->update();
}

void CTreeCtrlX::SetItemFormatState(const QString& text, int state) {
  switch (state) {
    case kPlain:
      formats_.remove(text);
      SetItemBold(text, false);
      break;
    case kRunning: {
      QFont font = this->font();
      font.setItalic(true);
      font.setUnderline(true);
      formats_[text] = {ColorFromColorRef(255), font};
      SetItemBold(text, true);
      break;
    }
    case kTested:
      formats_[text] = {ColorFromColorRef(0x00FF00), this->font()};
      SetItemBold(text, false);
      break;
    default:
      return;
  }
  viewport()->update();
}

int CTreeCtrlX::GetItemFormatState(const QString& text) const {
  const auto it = formats_.constFind(text);
  if (it == formats_.constEnd()) return kPlain;
  return it->colour.isValid() && ColorRefFromColor(it->colour) == 255 ? kRunning : kTested;
}

void CTreeCtrlX::HighlightOnly(const QString& text) {
  formats_.clear();
  formats_[text].colour = ColorFromColorRef(255);
  SetItemBold(text, true);
  viewport()->update();
}

void CTreeCtrlX::ClearAllItems() {
  formats_.clear();
  clear();
}

std::optional<CTreeCtrlX::ItemFormat> CTreeCtrlX::FormatOf(const QString& text) const {
  const auto it = formats_.constFind(text);
  if (it == formats_.constEnd()) return std::nullopt;
  return *it;
}

int GetTreeChildCount(const QTreeWidget& tree, const QTreeWidgetItem* item) {
  return item == nullptr ? tree.topLevelItemCount() : item->childCount();
}
