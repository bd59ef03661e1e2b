/*
 * Copies the texts of a track tree and keeps a check state for each copied node in a map beside
 * it. The map is keyed by node address, so tree and map must be emptied and filled together, as
 * CopyFrom does.
 */
#include "tracking/list_option_tree.h"

void CListOptionTree::CopyFrom(const CTrackTree* source) {
  tree_.Clear();
  checked_.clear();
  if (source == nullptr || source->Root() == nullptr) return;
  Node* root = tree_.InsertRoot(source->Root()->text);
  CopyChildren(*source->Root(), root);
  checked_[root] = true;
  root->expanded = true;
  tree_.Select(root);
}

void CListOptionTree::CopyChildren(const Node& source, Node* copy) {
  for (const auto& child : source.children) {
    Node* item = tree_.Insert(copy, child->text);
    checked_[item] = true;
    copy->expanded = true;
    CopyChildren(*child, item);
  }
}

bool CListOptionTree::IsChecked(const Node* node) const {
  const auto it = checked_.find(node);
  return it != checked_.end() && it->second;
}

void CListOptionTree::SetChecked(const Node* node, bool checked) {
  const auto it = checked_.find(node);
  // Unknown nodes are ignored; indexing with [] would add an entry for a node outside the tree.
  if (it != checked_.end()) it->second = checked;
}

void CListOptionTree::ClickCheckBox(Node* node) {
  if (!Contains(node)) return;
  tree_.Select(node);
  // The clicked item alone decides the new state; mixed states below it are overwritten.
  const bool now = !IsChecked(node);
  SetSubtreeCheck(*node, now);
}

void CListOptionTree::SetSubtreeCheck(const Node& node, bool checked) {
  SetChecked(&node, checked);
  for (const auto& child : node.children) SetSubtreeCheck(*child, checked);
}

std::vector<std::string> CListOptionTree::CollectCheckedTracks() const {
  std::vector<std::string> out;
  if (Root() != nullptr) Collect(*Root(), out);
  return out;
}

void CListOptionTree::Collect(const Node& node, std::vector<std::string>& out) const {
  // The descent goes on below unchecked items, so a checked track under an unchecked animal is
  // still listed.
  if (node.level == CTrackTree::kTrackLevel && IsChecked(&node)) out.push_back(node.text);
  for (const auto& child : node.children) Collect(*child, out);
}
