// The checked tree of the list options dialog, without widgets.

#include "tracking/list_option_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Node = CTrackTree::Node;
using Names = std::vector<std::string>;

// The track events page's tree of an experiment: group A with two animals
// (two tracks and one), group B with one animal without tracks.
class ListOptionTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Node* root = source.InsertRoot("实验一");
    Node* a = source.Insert(root, "A");
    Node* a1 = source.Insert(a, "A-动物 1");
    source.Insert(a1, "A-动物 1-1");
    source.Insert(a1, "A-动物 1-2");
    Node* a2 = source.Insert(a, "A-动物 2");
    source.Insert(a2, "A-动物 2-1");
    Node* b = source.Insert(root, "B");
    source.Insert(b, "B-动物 1");
    source.SetFormatState("A-动物 1-1", CTrackTree::kTested);
    tree.CopyFrom(&source);
  }

  Node* Find(const std::string& text) const { return FindIn(tree.Root(), text); }
  static Node* FindIn(Node* node, const std::string& text) {
    if (node == nullptr) return nullptr;
    if (node->text == text) return node;
    for (const auto& child : node->children)
      if (Node* found = FindIn(child.get(), text)) return found;
    return nullptr;
  }

  CTrackTree source;
  CListOptionTree tree;
};

TEST_F(ListOptionTreeTest, TheCopyHasEveryItemCheckedAndExpanded) {
  ASSERT_NE(tree.Root(), nullptr);
  EXPECT_NE(tree.Root(), source.Root());
  EXPECT_EQ(tree.Root()->text, "实验一");
  EXPECT_EQ(tree.Selected(), tree.Root());
  int items = 0;
  std::vector<std::pair<std::string, int>> levels;
  auto walk = [&](auto&& self, const Node& node) -> void {
    ++items;
    levels.emplace_back(node.text, node.level);
    EXPECT_TRUE(tree.IsChecked(&node)) << node.text;
    EXPECT_EQ(node.expanded, !node.children.empty()) << node.text;
    for (const auto& child : node.children) self(self, *child);
  };
  walk(walk, *tree.Root());
  EXPECT_EQ(items, source.Count());
  const std::vector<std::pair<std::string, int>> expected = {
      {"实验一", 0},     {"A", 1},          {"A-动物 1", 2}, {"A-动物 1-1", 3}, {"A-动物 1-2", 3},
      {"A-动物 2", 2},   {"A-动物 2-1", 3}, {"B", 1},        {"B-动物 1", 2}};
  EXPECT_EQ(levels, expected);
  EXPECT_EQ(tree.CollectCheckedTracks(), (Names{"A-动物 1-1", "A-动物 1-2", "A-动物 2-1"}));
}

TEST_F(ListOptionTreeTest, AMouseClickOnACheckBoxSetsTheWholeBranch) {
  struct Step {
    const char* click;
    Names listed;
  };
  // Each step clicks on the check box of one item, in order.
  const Step steps[] = {
      {"A-动物 1", {"A-动物 2-1"}},                              // unchecks its two tracks
      {"A", {}},                                                  // A was checked: all of A off
      {"A", {"A-动物 1-1", "A-动物 1-2", "A-动物 2-1"}},         // and on again
      {"A-动物 1-2", {"A-动物 1-1", "A-动物 2-1"}},              // a track alone
      {"实验一", {}},                                             // the root takes everything
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.click);
    Node* node = Find(step.click);
    ASSERT_NE(node, nullptr);
    const bool before = tree.IsChecked(node);
    tree.ClickCheckBox(node);
    EXPECT_EQ(tree.IsChecked(node), !before);
    EXPECT_EQ(tree.Selected(), node);
    EXPECT_EQ(tree.CollectCheckedTracks(), step.listed);
  }
  EXPECT_FALSE(tree.IsChecked(Find("B-动物 1")));
}

TEST_F(ListOptionTreeTest, ACheckChangedAloneLeavesTheDescendants) {
  // As the space bar does: the animal item changes, its tracks do not.
  tree.SetChecked(Find("A-动物 1"), false);
  EXPECT_FALSE(tree.IsChecked(Find("A-动物 1")));
  EXPECT_TRUE(tree.IsChecked(Find("A-动物 1-1")));
  EXPECT_EQ(tree.CollectCheckedTracks(), (Names{"A-动物 1-1", "A-动物 1-2", "A-动物 2-1"}));
}

TEST_F(ListOptionTreeTest, OnlyCheckedTrackItemsCount) {
  // A checked animal whose tracks are all unchecked lists nothing.
  tree.SetChecked(Find("A-动物 1-1"), false);
  tree.SetChecked(Find("A-动物 1-2"), false);
  tree.SetChecked(Find("A-动物 2-1"), false);
  EXPECT_TRUE(tree.IsChecked(Find("A-动物 1")));
  EXPECT_TRUE(tree.CollectCheckedTracks().empty());
}

TEST(ListOptionTreeCopy, TreesWithoutTracksOrWithoutARootListNothing) {
  CListOptionTree tree;
  tree.CopyFrom(nullptr);
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_TRUE(tree.CollectCheckedTracks().empty());

  CTrackTree empty;
  tree.CopyFrom(&empty);
  EXPECT_EQ(tree.Root(), nullptr);

  CTrackTree groups_only;
  Node* root = groups_only.InsertRoot("实验二");
  groups_only.Insert(groups_only.Insert(root, "A"), "A-动物 1");
  tree.CopyFrom(&groups_only);
  ASSERT_NE(tree.Root(), nullptr);
  EXPECT_TRUE(tree.CollectCheckedTracks().empty());

  // A copy made again replaces the old one, with every check back on.
  tree.ClickCheckBox(tree.Root());
  EXPECT_FALSE(tree.IsChecked(tree.Root()));
  tree.CopyFrom(&groups_only);
  EXPECT_TRUE(tree.IsChecked(tree.Root()));
  // An item of another tree is not this tree's.
  tree.ClickCheckBox(groups_only.Root());
  EXPECT_TRUE(tree.IsChecked(tree.Root()));
}

}  // namespace
