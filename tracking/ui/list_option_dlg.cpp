#include "tracking/ui/list_option_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <functional>

#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"
#include "widgets/tree_ctrl_x.h"

namespace {

constexpr int kDialogIcon = 229;

// The dialog's tree: it tells which item a mouse button was released over
// while the release is being handled, so that a check change made by that
// release is told apart from one made with the keyboard.
class CCheckTreeCtrl final : public CTreeCtrlX {
 public:
  using CTreeCtrlX::CTreeCtrlX;
  QTreeWidgetItem* ReleasedItem() const { return released_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    released_ = event->button() == Qt::LeftButton ? itemAt(event->position().toPoint()) : nullptr;
    CTreeCtrlX::mouseReleaseEvent(event);
    released_ = nullptr;
  }

 private:
  QTreeWidgetItem* released_ = nullptr;
};

}  // namespace

CListOptionDlg::CListOptionDlg(const CTrackTree* source, QWidget* parent)
    : QDialog(parent),
      ok_(MakeStandardButton(QStringLiteral("确定"), "ok", this)),
      cancel_(MakeStandardButton(QStringLiteral("取消"), "cancel", this)) {
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowIcon(QIcon(ResourcePicture(kDialogIcon)));
  ok_->setDefault(true);

  auto* prompt = new QLabel(QString::fromUtf8(kPrompt), this);
  prompt->setObjectName(QStringLiteral("prompt"));
  tree_ = new CCheckTreeCtrl(this);
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->setProperty("controlId", kTreeId);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  // Only the check boxes change: the texts are the track page's.
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addWidget(tree_, 1);
  layout->addLayout(buttons);
  resize(340, 420);

  connect(ok_, &QPushButton::clicked, this, &CListOptionDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::itemChanged, this, &CListOptionDlg::OnItemChanged);

  model_.CopyFrom(source);
  CopyTrackTree();
}

void CListOptionDlg::CopyTrackTree() {
  const QSignalBlocker blocker(tree_);
  tree_->ClearAllItems();
  items_.clear();
  nodes_.clear();
  CListOptionTree::Node* root = model_.Root();
  if (root == nullptr) return;
  AddItems(new QTreeWidgetItem(tree_), *root);
  for (const auto& [node, item] : items_) item->setExpanded(node->expanded);
  tree_->setCurrentItem(ItemOf(model_.Selected()));
  MirrorChecks();
}

void CListOptionDlg::AddItems(QTreeWidgetItem* item, CListOptionTree::Node& node) {
  item->setText(0, QString::fromStdString(node.text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  items_[&node] = item;
  nodes_[item] = &node;
  for (const auto& child : node.children) AddItems(new QTreeWidgetItem(item), *child);
}

QTreeWidgetItem* CListOptionDlg::ItemOf(const CListOptionTree::Node* node) const {
  const auto it = items_.find(node);
  return it == items_.end() ? nullptr : it->second;
}

void CListOptionDlg::MirrorChecks() {
  mirroring_ = true;
  for (const auto& [node, item] : items_) {
    const Qt::CheckState state = model_.IsChecked(node) ? Qt::Checked : Qt::Unchecked;
    if (item->checkState(0) != state || !item->data(0, Qt::CheckStateRole).isValid())
      item->setCheckState(0, state);
  }
  mirroring_ = false;
}

void CListOptionDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
  if (mirroring_ || column != 0) return;
  const auto it = nodes_.find(item);
  if (it == nodes_.end()) return;
  if (static_cast<CCheckTreeCtrl*>(tree_)->ReleasedItem() == item) {
    OnCheckBoxClicked(item);
    return;
  }
  // The space bar: this item alone.
  model_.SetChecked(it->second, item->checkState(0) == Qt::Checked);
}

void CListOptionDlg::OnCheckBoxClicked(QTreeWidgetItem* item) {
  // The tree has already turned the item over; the model still holds its
  // state from before the click, so the branch takes the opposite of that.
  CListOptionTree::Node* node = nodes_.at(item);
  model_.ClickCheckBox(node);
  tree_->setCurrentItem(item);
  MirrorChecks();
}

void CListOptionDlg::accept() {
  chosen_ = model_.CollectCheckedTracks();
  QDialog::accept();
}
