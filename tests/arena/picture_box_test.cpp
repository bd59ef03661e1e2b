// The value-history picture box and the page tree of the setup pages.

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>

#include "arena/ui/my_pic_box.h"
#include "arena/ui/my_tree_ctrl.h"
#include "widgets/my_model_dialog.h"

namespace {

struct PicBox : testing::Test {
  PicBox() {
    // The pixel checks depend on this size: 200 pixels over forty values give the step of 5, and
    // at a height of 100 a value v reaches up to y = 100 - v.
    box.resize(200, 100);  // step 5 pixels, scale 1 pixel per unit
    box.show();
  }
  // RGB32 pixels read back as opaque, so they compare equal to qRgb(), which sets alpha to 255.
  QImage Grab() { return box.grab().toImage().convertToFormat(QImage::Format_RGB32); }
  CMyPicBox box;
};

TEST_F(PicBox, KeepsTheLastFortyValuesWithTheNewestAtTheRightEnd) {
  // One value more than the box keeps, so adding 41 pushes out the 1.
  for (int v = 1; v <= 41; ++v) box.AddValue(v);
  ASSERT_EQ(box.Values().size(), 40u);
  EXPECT_EQ(box.Values().front(), 2);
  EXPECT_EQ(box.Values().back(), 41);
  // The newest bar spans x 195 to 200 and rises to y = 100 - 41.
  const QImage image = Grab();
  // The fortieth bar starts at 39 * 5 = 195, and y = 80 lies between its top at 59 and the bottom.
  EXPECT_EQ(image.pixel(195, 80), qRgb(255, 0, 0)) << "its left outline, red above the threshold";
  box.Clear();
  EXPECT_TRUE(box.Values().empty());
}

TEST_F(PicBox, CutsValuesAboveFullScaleAndColoursByThreshold) {
  box.AddValue(150);
  EXPECT_EQ(box.Values().back(), 99);
  box.Clear();
  box.SetThreshold(30);
  EXPECT_EQ(box.ThresholdLineY(), 70);
  box.AddValue(30);  // equal to the threshold: red
  box.AddValue(20);  // below: green
  const QImage image = Grab();
  // Two values fill from the left, starting at x = 0 and x = 5. Their tops are at y = 70 and y =
  // 80, so y = 90 crosses both.
  EXPECT_EQ(image.pixel(0, 90), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(5, 90), qRgb(0, 255, 0));
  // The bars end near x = 10, so at x = 150 only the line and the background are drawn.
  EXPECT_EQ(image.pixel(150, 70), qRgb(255, 0, 0)) << "the threshold line";
  EXPECT_EQ(image.pixel(150, 30), qRgb(0, 0, 0)) << "black background";
}

TEST_F(PicBox, FullScaleSetsTheVerticalScale) {
  box.SetFullScale(50);
  box.SetThreshold(10);
  EXPECT_FLOAT_EQ(box.VerticalScale(), 2.0f);
  EXPECT_FLOAT_EQ(box.HorizontalStep(), 5.0f);
  // The line follows the scale: 100 - 10 * 2 = 80.
  EXPECT_EQ(box.ThresholdLineY(), 80);
}

TEST(PageTree, OwnsItsPagesAndAnswersLevelsAndChildren) {
  // A QPointer turns null when its object is deleted, which lets the test see when the tree
  // destroys a page.
  QPointer<CMyModelDialog> root_page = new CMyModelDialog;
  QPointer<CMyModelDialog> child_page = new CMyModelDialog;
  QPointer<CMyModelDialog> kept_page = new CMyModelDialog;
  {
    CMyTreeCtrl tree;
    QTreeWidgetItem* root = tree.InsertItemWithPage(QStringLiteral("平台"), 0, 0, root_page, nullptr);
    QTreeWidgetItem* section = tree.InsertItemWithPage(QStringLiteral("通道"), 0, 0, nullptr, root);
    QTreeWidgetItem* channel = tree.InsertItemWithPage(QStringLiteral("A"), 0, 0, child_page, section);
    QTreeWidgetItem* other = tree.InsertItemWithPage(QStringLiteral("B"), 0, 0, kept_page, section);
    // The last argument places the new item right after that sibling, so "A0" gets index 1 and "B"
    // moves to 2.
    tree.InsertItemWithPage(QStringLiteral("A0"), 0, 0, nullptr, section, channel);

    EXPECT_EQ(CMyTreeCtrl::GetItemLevel(root), 0);
    EXPECT_EQ(CMyTreeCtrl::GetItemLevel(section), 1);
    EXPECT_EQ(CMyTreeCtrl::GetItemLevel(channel), 2);
    EXPECT_EQ(tree.FindPage(section), nullptr) << "inserted without a page";
    EXPECT_EQ(tree.FindPage(channel), child_page.data());
    EXPECT_EQ(tree.GetNthChild(section, 0), channel);
    EXPECT_EQ(tree.GetNthChild(section, 1)->text(0), QStringLiteral("A0"));
    EXPECT_EQ(tree.GetNthChild(section, 5), nullptr);
    EXPECT_EQ(tree.FindChildByText(section, QStringLiteral("B")), other);
    EXPECT_EQ(tree.FindChildByText(section, QStringLiteral("b")), nullptr);
    EXPECT_EQ(section->childCount(), 3);

    tree.RemovePage(channel);
    EXPECT_TRUE(child_page.isNull());
    EXPECT_EQ(tree.FindPage(channel), nullptr);
    // The section has no page of its own, so this shows that deletion reaches the children. Both
    // `channel` and `other` dangle afterwards.
    tree.DeleteItemTree(section);
    EXPECT_TRUE(kept_page.isNull()) << "a direct child's page goes with it";
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_FALSE(root_page.isNull());
  }
  EXPECT_TRUE(root_page.isNull()) << "the tree deletes the pages it still holds";
}

TEST(PageTree, DeleteAllDropsEveryPageAndItem) {
  CMyTreeCtrl tree;
  QPointer<CMyModelDialog> page = new CMyModelDialog;
  tree.InsertItemWithPage(QStringLiteral("x"), 0, 0, page, nullptr);
  // The tree is still alive at the checks below, so the page's deletion comes from this call and
  // not from the destructor.
  tree.DeleteAll();
  EXPECT_TRUE(page.isNull());
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  EXPECT_EQ(tree.PageCount(), 0);
}

}  // namespace
