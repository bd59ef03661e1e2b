#pragma once

#include <QDialog>

#include <string>
#include <unordered_map>
#include <vector>

#include "tracking/list_option_tree.h"

class CTexturedButton;
class CTreeCtrlX;
class QTreeWidgetItem;

// "列表选项": chooses the tracks the results grid of the data management
// page lists, on a checked copy of the track events page's tree (all
// checked at first). A mouse click on an item's check box sets its whole
// branch; the space bar changes the item alone. The tree cannot be edited.
// After OK, GetChosenTracks() names the checked track items.
class CListOptionDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kCaption = "列表选项";
  static constexpr const char* kPrompt = "请选择在列表中显示的实验/动物/轨迹项目";
  static constexpr int kTreeId = 1012;

  // `source` (may be null: an empty tree) is copied; it need not outlive
  // the dialog.
  explicit CListOptionDlg(const CTrackTree* source, QWidget* parent = nullptr);

  // The checked track names in tree order; empty until OK.
  const std::vector<std::string>& GetChosenTracks() const { return chosen_; }

  CListOptionTree& Model() { return model_; }
  CTreeCtrlX* Tree() const { return tree_; }
  CTexturedButton* OkButton() const { return ok_; }
  CTexturedButton* CancelButton() const { return cancel_; }
  // The tree item of a node, or null.
  QTreeWidgetItem* ItemOf(const CListOptionTree::Node* node) const;

  void accept() override;

 private:
  void CopyTrackTree();
  void AddItems(QTreeWidgetItem* item, CListOptionTree::Node& node);
  // Shows the model's check states on every item.
  void MirrorChecks();
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void OnCheckBoxClicked(QTreeWidgetItem* item);

  CListOptionTree model_;
  std::vector<std::string> chosen_;
  CTreeCtrlX* tree_ = nullptr;
  CTexturedButton* ok_ = nullptr;
  CTexturedButton* cancel_ = nullptr;
  std::unordered_map<const CListOptionTree::Node*, QTreeWidgetItem*> items_;
  std::unordered_map<const QTreeWidgetItem*, CListOptionTree::Node*> nodes_;
  bool mirroring_ = false;
};
