#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The tree of the track events page: the experiment at the root, its animal
// groups, their animals and the animals' tracks, with the test state of each
// track. The page's tree widget mirrors it; the decisions about it are made
// here, without widgets.
//
// Formats are kept by item text, as the tree widget keeps them: every item
// with that text shows the state. Track names are unique in an experiment,
// so in practice a format belongs to one track.
class CTrackTree {
 public:
  enum Level { kRootLevel = 0, kGroupLevel = 1, kAnimalLevel = 2, kTrackLevel = 3 };
  // The test state of a track item.
  enum FormatState { kNotTested = 0, kRunning = 1, kTested = 2 };

  struct Node {
    std::string text;
    int level = kRootLevel;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool expanded = false;
  };

  CTrackTree() = default;
  CTrackTree(const CTrackTree&) = delete;
  CTrackTree& operator=(const CTrackTree&) = delete;

  // Every item and every format go; nothing is selected.
  void Clear();
  // The root item; null before one is inserted.
  Node* Root() const { return root_.get(); }
  // Replaces the whole tree by a root item with that text.
  Node* InsertRoot(std::string text);
  // Appends a child to `parent` (one level below it).
  Node* Insert(Node* parent, std::string text);

  // The first track item with that text, depth first; null when none.
  Node* FindTrack(std::string_view name) const;
  // The first animal item with that text; null when none.
  Node* FindAnimal(std::string_view name) const;
  // True when `node` is an item of this tree.
  bool Contains(const Node* node) const;

  // 0, 1 or 2; other values change nothing. 0 removes the entry.
  void SetFormatState(const std::string& text, int state);
  // 0 when the text has no entry.
  int GetFormatState(std::string_view text) const;
  const std::map<std::string, int, std::less<>>& Formats() const { return formats_; }

  Node* Selected() const { return selected_; }
  void Select(Node* node) { selected_ = node; }

  // The number of items, root included.
  int Count() const;

 private:
  std::unique_ptr<Node> root_;
  std::map<std::string, int, std::less<>> formats_;
  Node* selected_ = nullptr;
};
