/*
 * Keeps the nodes of the tree and, apart from them, a map of test states by item text. A parent
 * owns its children through unique_ptr, while parent links, the selection and returned pointers
 * are raw, so Clear and InsertRoot invalidate the nodes handed out before. InsertRoot leaves the
 * formats as they are; Clear empties them too.
 */
#include "tracking/track_tree.h"

namespace {

using Node = CTrackTree::Node;

const Node* FindDepthFirst(const Node* node, int level, std::string_view text) {
  if (node == nullptr) return nullptr;
  if (node->level == level && node->text == text) return node;
  // Children lie one level deeper, so nothing below the wanted level can match: a search for an
  // animal does not descend into its tracks.
  if (node->level >= level) return nullptr;
  for (const auto& child : node->children) {
    if (const Node* found = FindDepthFirst(child.get(), level, text)) return found;
  }
  return nullptr;
}

int CountNodes(const Node* node) {
  if (node == nullptr) return 0;
  int count = 1;
  for (const auto& child : node->children) count += CountNodes(child.get());
  return count;
}

// Compares addresses and never reads through wanted.
bool ContainsNode(const Node* node, const Node* wanted) {
  if (node == nullptr) return false;
  if (node == wanted) return true;
  for (const auto& child : node->children) {
    if (ContainsNode(child.get(), wanted)) return true;
  }
  return false;
}

}  // namespace

void CTrackTree::Clear() {
  selected_ = nullptr;
  root_.reset();
  formats_.clear();
}

CTrackTree::Node* CTrackTree::InsertRoot(std::string text) {
  selected_ = nullptr;
  root_ = std::make_unique<Node>();
  root_->text = std::move(text);
  root_->level = kRootLevel;
  return root_.get();
}

CTrackTree::Node* CTrackTree::Insert(Node* parent, std::string text) {
  if (parent == nullptr) return nullptr;
  auto node = std::make_unique<Node>();
  node->text = std::move(text);
  node->level = parent->level + 1;
  node->parent = parent;
  // Growing the vector moves the unique_ptrs, not the nodes, so Node pointers returned earlier
  // stay valid.
  parent->children.push_back(std::move(node));
  return parent->children.back().get();
}

CTrackTree::Node* CTrackTree::FindTrack(std::string_view name) const {
  return const_cast<Node*>(FindDepthFirst(root_.get(), kTrackLevel, name));
}

CTrackTree::Node* CTrackTree::FindAnimal(std::string_view name) const {
  return const_cast<Node*>(FindDepthFirst(root_.get(), kAnimalLevel, name));
}

bool CTrackTree::Contains(const Node* node) const {
  return node != nullptr && ContainsNode(root_.get(), node);
}

void CTrackTree::SetFormatState(const std::string& text, int state) {
  switch (state) {
    // Not tested is stored as a missing entry, which GetFormatState reads back as kNotTested.
    case kNotTested:
      formats_.erase(text);
      break;
    case kRunning:
    case kTested:
      formats_[text] = state;
      break;
    default:
      break;
  }
}

int CTrackTree::GetFormatState(std::string_view text) const {
  const auto found = formats_.find(text);
  return found == formats_.end() ? kNotTested : found->second;
}

int CTrackTree::Count() const { return CountNodes(root_.get()); }
