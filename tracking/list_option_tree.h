#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "tracking/track_tree.h"

// The checked tree of the list options dialog, without widgets: a copy of
// the track events page's tree (texts only: experiment, groups, animals,
// tracks) with a check box at every item, all checked at first. The dialog's
// tree widget mirrors it. After OK the checked track items name the tracks
// the results grid lists.
class CListOptionTree {
 public:
  using Node = CTrackTree::Node;

  CListOptionTree() = default;
  CListOptionTree(const CListOptionTree&) = delete;
  CListOptionTree& operator=(const CListOptionTree&) = delete;

  // Replaces the tree by a copy of `source`'s items (null or without a root:
  // an empty tree). Every item is checked, every item with children is
  // expanded, and the root is selected.
  void CopyFrom(const CTrackTree* source);

  Node* Root() const { return tree_.Root(); }
  bool Contains(const Node* node) const { return tree_.Contains(node); }
  Node* Selected() const { return tree_.Selected(); }
  void Select(Node* node) { tree_.Select(node); }

  bool IsChecked(const Node* node) const;
  // One item alone (a change by keyboard): its descendants keep their state.
  void SetChecked(const Node* node, bool checked);
  // A mouse click on the item's check box: the whole branch takes the state
  // opposite to the item's present one. The item is selected.
  void ClickCheckBox(Node* node);

  // The texts of the checked track items, depth first in tree order.
  std::vector<std::string> CollectCheckedTracks() const;

 private:
  void CopyChildren(const Node& source, Node* copy);
  void SetSubtreeCheck(const Node& node, bool checked);
  void Collect(const Node& node, std::vector<std::string>& out) const;

  CTrackTree tree_;
  // The check state of every item of the tree.
  std::unordered_map<const Node*, bool> checked_;
};
