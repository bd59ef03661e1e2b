// The shared controls: hover and textured buttons, the caption group box,
// the picture list, the formatted tree, the grid and the white dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "widgets/caption_group_box.h"
#include "widgets/color_ref.h"
#include "widgets/grid_ctrl.h"
#include "widgets/hover_button.h"
#include "widgets/list_box_ex.h"
#include "widgets/my_model_dialog.h"
#include "widgets/shared_resources.h"
#include "widgets/tree_ctrl_x.h"

namespace {

// Format_RGB32 reads every pixel back with alpha 0xff, so a pixel from here compares equal to a
// plain qRgb() value.
QImage Grab(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// sendEvent delivers the event before it returns, so the hover state can be checked on the next
// line without moving the real pointer.
void Enter(QWidget& widget) {
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(&widget, &enter);
}

void Leave(QWidget& widget) {
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&widget, &leave);
}

// The match is exact, so one border pixel of another colour is enough to return false.
bool Uniform(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != colour) return false;
  return true;
}

// Averages the grey value of one pixel column in whole numbers. The image must have at least one
// row, because the height is the divisor.
int Brightness(const QImage& image, int x) {
  int sum = 0;
  for (int y = 0; y < image.height(); ++y) sum += qGray(image.pixel(x, y));
  return sum / image.height();
}

QPixmap SolidPicture(QColor colour) {
  QPixmap picture(8, 8);
  picture.fill(colour);
  return picture;
}

// --- CHoverButton ---------------------------------------------------------

TEST(HoverButton, RefusesBadIndexesAndShiftsAndCutsTheShift) {
  CHoverButton button;
  button.SetStateColor(0, MakeColorRef(240, 240, 240));
  EXPECT_EQ(button.SetStateColor(6, 0x123456), 3);
  // A refused call must change nothing, which is why the colour is read back as 240 after the
  // three refusals. The accepted shift then gives 240 + 30 = 270, cut to 255 in each channel.
  EXPECT_EQ(button.ShiftStateColor(0, 300), 5);
  EXPECT_EQ(button.ShiftStateColor(7, 10), 3);
  EXPECT_EQ(button.StateColor(0), MakeColorRef(240, 240, 240));
  EXPECT_EQ(button.ShiftStateColor(0, 30), 0);
  EXPECT_EQ(button.StateColor(0), MakeColorRef(255, 255, 255));
}

TEST(HoverButton, ShowsABorderOnlyWhileHoveringAndNeverWhenDisabled) {
  CHoverButton button;
  button.resize(60, 24);
  // Indexes 0, 2 and 4 get the same grey, so moving between states cannot change the face, and any
  // pixel that differs must come from the border.
  for (int i = 0; i < 6; i += 2) button.SetStateColor(i, MakeColorRef(200, 200, 200));
  button.show();
  const QRgb face = qRgb(200, 200, 200);
  EXPECT_TRUE(Uniform(Grab(button), face)) << "no border while the pointer is elsewhere";

  Enter(button);
  ASSERT_TRUE(button.IsHovering());
  EXPECT_FALSE(Uniform(Grab(button), face)) << "a raised border while hovering";
  Leave(button);
  EXPECT_FALSE(button.IsHovering());

  // The pointer has just left, so a new Enter is needed: the uniform picture must come from the
  // disabled border and not from a missing hover.
  button.EnableBorder(false);
  Enter(button);
  EXPECT_TRUE(Uniform(Grab(button), face)) << "calculator keys never show one";
}

TEST(HoverButton, GreyAndDarkerCopiesKeepBlackAndTransparency) {
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(200, 100, 50, 255));
  image.setPixel(1, 0, qRgba(0, 0, 0, 255));
  const QPixmap icon = QPixmap::fromImage(image);
  const QImage grey = CHoverButton::GreyCopy(icon).toImage();
  // 0.299*200 + 0.587*100 + 0.114*50 = 124.2
  EXPECT_EQ(grey.pixel(0, 0), qRgba(124, 124, 124, 255));
  EXPECT_EQ(grey.pixel(1, 0), qRgba(0, 0, 0, 255));
  const QImage darker = CHoverButton::DarkerCopy(icon).toImage();
  // Each channel drops to three quarters and loses its fraction: 200 gives 150, 100 gives 75, and
  // 50 gives 37.5, stored as 37.
  EXPECT_EQ(darker.pixel(0, 0), qRgba(150, 75, 37, 255));
}

TEST(HoverButton, ShowsTheGreyOutIconNormallyAndTheColouredOneWhileHovering) {
  CHoverButton button;
  button.resize(40, 40);
  // The outside icon is passed as null together with kGreyCopy, so the button has to derive it
  // from the red one. Red was chosen because its grey copy, 76, cannot be confused with the
  // original.
  EXPECT_EQ(button.SetStateIcons(SolidPicture(QColor(255, 0, 0)), QPixmap(), CHoverButton::kGreyCopy), 0);
  button.show();
  const QPoint centre(20, 20);  // the icon is centred without a caption
  const QRgb grey = qRgb(76, 76, 76);  // 0.299 * 255
  EXPECT_EQ(Grab(button).pixel(centre), grey);
  Enter(button);
  EXPECT_EQ(Grab(button).pixel(centre), qRgb(255, 0, 0));
  // A null first icon returns 1 instead of 0 and also drops both stored icons, including the
  // derived grey one.
  EXPECT_EQ(button.SetStateIcons(QPixmap(), QPixmap()), 1);
  EXPECT_TRUE(button.InIcon().isNull());
  EXPECT_TRUE(button.OutIcon().isNull());
}

TEST(HoverButton, CheckBoxModeTurnsTheCheckOverOnEachClick) {
  CHoverButton button(QStringLiteral("x"));
  button.resize(40, 20);
  button.show();
  button.SetCheck(1);
  EXPECT_EQ(button.GetCheck(), 0) << "only in check-box mode";
  button.SetCheckBoxMode(true);
  // The spy checks that check-box mode still emits clicked, once for each of the two mouse clicks.
  QSignalSpy clicked(&button, &QAbstractButton::clicked);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.GetCheck(), 1);
  QTest::mouseClick(&button, Qt::LeftButton);
  EXPECT_EQ(button.GetCheck(), 0);
  EXPECT_EQ(clicked.count(), 2);
  // Values other than 0 and 1 turn the check over here: 2 takes it from 0 to 1, then 5 takes it
  // from 1 back to 0.
  button.SetCheck(2);
  EXPECT_EQ(button.GetCheck(), 1);
  button.SetCheck(5);
  EXPECT_EQ(button.GetCheck(), 0);
}

TEST(HoverButton, DisablingTheFocusedButtonMovesTheFocusOn) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* first = new CHoverButton(QStringLiteral("a"));
  auto* second = new QLineEdit;
  layout->addWidget(first);
  layout->addWidget(second);
  window.show();
  window.activateWindow();
  // A widget reports hasFocus() only inside the active window, so without this wait the focus
  // checks below could fail for reasons unrelated to the button.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  first->setFocus();
  ASSERT_TRUE(first->hasFocus());
  // Hovering is switched on first so that the last check proves disabling ends it; no Leave event
  // is sent.
  Enter(*first);
  first->setEnabled(false);
  EXPECT_FALSE(first->hasFocus());
  EXPECT_TRUE(second->hasFocus());
  EXPECT_FALSE(first->IsHovering());
}

TEST(TexturedButton, IsBrightestAtItsLeftEdgeAndDarkestAtItsRight) {
  CTexturedButton button;
  button.resize(80, 24);
  // The texture is made after the resize and takes the button's width at that moment, 80 pixels.
  button.ApplyStandardTexture();
  button.show();
  const QImage image = Grab(button);
  ASSERT_EQ(button.NormalTexture().Width(), 80);
  // Columns 1, 40 and 78 sample the left edge, the middle and the right edge of the 80-pixel
  // button, so the brightness has to fall across the whole width.
  EXPECT_GT(Brightness(image, 1), Brightness(image, 40));
  EXPECT_GT(Brightness(image, 40), Brightness(image, 78));
  // A later resize keeps the texture's size.
  button.resize(120, 30);
  // Painting once at the new size matters: a texture rebuilt during painting would show up as a
  // width of 120 in the next check.
  Grab(button);
  EXPECT_EQ(button.NormalTexture().Width(), 80);
}

// --- CCaptionGroupBox -----------------------------------------------------

TEST(CaptionGroupBox, SingleLineStyleDrawsOneWideLineWithAGapForTheCaption) {
  CCaptionGroupBox box(QStringLiteral("Caption"));
  box.resize(200, 100);
  box.SetFrameStyle(CCaptionGroupBox::kSingleLine);
  box.line_width = 5;
  box.SetFrameColors(MakeColorRef(255, 0, 0), MakeColorRef(0, 0, 255));
  // The gap is expected even though the caption itself is switched off.
  box.SetNoCaption(true);
  box.show();
  const QImage image = Grab(box);
  const QRgb red = qRgb(255, 0, 0);
  const int y = box.LineY();
  EXPECT_EQ(image.pixel(box.CaptionLeft() - 3, y), red);
  EXPECT_EQ(image.pixel(box.CaptionRight() + 3, y), red);
  EXPECT_NE(image.pixel((box.CaptionLeft() + box.CaptionRight()) / 2, y), red) << "the gap";
  // Row 50 is halfway down the box, far from the top and bottom lines, so only the left line can
  // colour it. With a width of 5 that line covers columns 0 to 4.
  EXPECT_EQ(image.pixel(0, 50), red);
  EXPECT_EQ(image.pixel(2, 50), red) << "5 pixels wide";
  // Blue is the second frame colour and must not appear anywhere. ASSERT stops at the first hit,
  // where EXPECT could report up to 200 * 100 pixels.
  for (int yy = 0; yy < image.height(); ++yy)
    for (int x = 0; x < image.width(); ++x)
      ASSERT_NE(image.pixel(x, yy), qRgb(0, 0, 255)) << "one line only";
}

TEST(CaptionGroupBox, AnyOtherStyleDrawsTheTwoLineStyle) {
  CCaptionGroupBox box(QStringLiteral("Caption"));
  box.SetFrameStyle(99);
  // An unknown style is replaced when it is set, so the getter returns kInnerLine and not 99.
  EXPECT_EQ(box.FrameStyle(), CCaptionGroupBox::kInnerLine);
  box.resize(200, 100);
  box.line_width = 2;
  box.SetFrameColors(MakeColorRef(255, 0, 0), MakeColorRef(0, 0, 255));
  box.show();
  const QImage image = Grab(box);
  // With a line width of 2 the outer red line takes columns 0 and 1, and the blue one starts at
  // column 2.
  EXPECT_EQ(image.pixel(0, 50), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(2, 50), qRgb(0, 0, 255)) << "the second line inside the first";
}

// --- CListBoxEx -----------------------------------------------------------

struct UserList : testing::Test {
  // googletest builds a new fixture for each test, so every test starts with these three names and
  // nothing chosen.
  UserList() {
    list.resize(200, 200);
    for (const char* name : {"alice", "bob", "carol"}) list.AddString(QString::fromUtf8(name), 1002);
    list.show();
  }
  CListBoxEx list;
};

TEST_F(UserList, ReleasingBelowTheLastItemMakesItCurrent) {
  EXPECT_EQ(list.GetCurSel(), -1);
  // Rows are 25 pixels high, so the three items end at y = 75 and a click at 190 hits none of
  // them. The later click at y = 30 falls in the second row, 25 to 49.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 190));
  EXPECT_EQ(list.GetCurSel(), 2);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 30));
  EXPECT_EQ(list.GetCurSel(), 1);
}

TEST_F(UserList, DownFromTheFirstItemSelectsTheSecond) {
  list.SetCurSel(0);
  list.setFocus();
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_TRUE(list.item(1)->isSelected());
  EXPECT_EQ(list.GetText(list.GetCurSel()), QStringLiteral("bob"));
  // The first Up goes from row 1 to row 0; the second must stay there and not wrap round to the
  // last item.
  QTest::keyClick(&list, Qt::Key_Up);
  QTest::keyClick(&list, Qt::Key_Up);
  EXPECT_EQ(list.GetCurSel(), 0);
}

// Any other key that moves the shown selection (End, Home, typing a name's
// first letter) moves the current item with it, so the user shown chosen is
// the one logged in or deleted.
TEST_F(UserList, KeysThatMoveTheSelectionMoveTheCurrentItemToo) {
  struct Case {
    const char* name;
    int start;
    Qt::Key key;
    int expected;
  };
  // Each start row differs from the expected one, so a key that is ignored makes its case fail.
  // The letter case relies on "carol" being the only name that begins with c.
  const Case cases[] = {
      {"End", 0, Qt::Key_End, 2},
      {"Home", 2, Qt::Key_Home, 0},
      {"first letter", 0, Qt::Key_C, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list.SetCurSel(c.start);
    list.setFocus();
    QTest::keyClick(&list, c.key);
    EXPECT_EQ(list.GetCurSel(), c.expected);
    // Stops the test before the pointer is used two lines further down.
    ASSERT_NE(list.currentItem(), nullptr);
    EXPECT_TRUE(list.item(c.expected)->isSelected());
    EXPECT_EQ(list.GetText(list.GetCurSel()), list.currentItem()->text());
  }
}

TEST_F(UserList, OtherMouseButtonsLeaveTheChosenItemAsItIs) {
  list.SetCurSel(0);
  // The click lands on row 1 while row 0 is chosen, so a button that did select would be noticed
  // in both the index and the highlight.
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mouseClick(list.viewport(), button, {}, QPoint(50, 30));
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_TRUE(list.item(0)->isSelected());
    EXPECT_FALSE(list.item(1)->isSelected());
  }
}

TEST_F(UserList, ItemsAre25PixelsHighAndTheChosenOneIsBlue) {
  list.SetCurSel(1);
  EXPECT_EQ(list.visualItemRect(list.item(0)).height(), 25);
  const QImage image = list.viewport()->grab().toImage();
  // A colour reference keeps blue in its high byte, so 0xFF0000 is blue here, not red. Row 1
  // starts at y = 25 and 12 more is its middle; x = 150 keeps the sample to the right of the short
  // names.
  EXPECT_EQ(QColor(image.pixel(150, 25 + 12)), ColorFromColorRef(0xFF0000));
  EXPECT_EQ(QColor(image.pixel(150, 12)), QColor(Qt::white));
}

TEST_F(UserList, DeletingTheChosenItemLeavesNoneShownChosen) {
  list.SetCurSel(1);
  // The choice must not pass to the neighbour that moves up into row 1, since the owner would then
  // act on a user nobody picked.
  EXPECT_TRUE(list.DeleteString(1));
  EXPECT_EQ(list.GetCurSel(), -1);
  EXPECT_TRUE(list.selectedItems().isEmpty());
  const QImage image = list.viewport()->grab().toImage();
  for (const int y : {12, 25 + 12})
    EXPECT_NE(QColor(image.pixel(150, y)), ColorFromColorRef(0xFF0000)) << "row at " << y;

  // Deleting an item above the chosen one keeps the chosen user.
  list.SetCurSel(1);
  // The list now holds alice and carol with carol chosen at index 1. Removing alice moves carol to
  // index 0, and the current index has to follow her.
  EXPECT_TRUE(list.DeleteString(0));
  EXPECT_EQ(list.GetCurSel(), 0);
  EXPECT_EQ(list.GetText(0), QStringLiteral("carol"));
  EXPECT_TRUE(list.item(0)->isSelected());
}

TEST_F(UserList, DeletesAndCutsOverlongTexts) {
  EXPECT_TRUE(list.DeleteString(0));
  EXPECT_FALSE(list.DeleteString(5));
  EXPECT_EQ(list.GetText(0), QStringLiteral("bob"));
  // The limit is named in bytes; an x takes one byte, so the character count can be compared with
  // it directly.
  const int at = list.AddString(QString(300, QLatin1Char('x')), 1002);
  EXPECT_EQ(list.GetText(at).size(), CListBoxEx::kMaxTextBytes);
}

// --- CTreeCtrlX -----------------------------------------------------------

struct FormattedTree : testing::Test {
  // Builds three top-level items: "group", expanded, with "track-1" below it; "closed", left
  // collapsed, with "track-2" below it; and a second "track-1". The shared text matters because
  // formats are set by text, not by item.
  FormattedTree() {
    tree.resize(200, 200);
    root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("group")});
    first = new QTreeWidgetItem(root, QStringList{QStringLiteral("track-1")});
    hidden_parent = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("closed")});
    hidden = new QTreeWidgetItem(hidden_parent, QStringList{QStringLiteral("track-2")});
    twin = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("track-1")});
    root->setExpanded(true);
    tree.show();
  }
  int RedPixels(QTreeWidgetItem* item) {
    // visualItemRect uses viewport coordinates, so the picture has to be taken of the viewport and
    // not of the whole tree.
    const QRect r = tree.visualItemRect(item);
    const QImage image = tree.viewport()->grab().toImage();
    int red = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c(image.pixel(x, y));
        // The bounds are loose because smoothed glyph edges blend the text colour with the
        // background, so few pixels need be pure red.
        if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
      }
    return red;
  }
  CTreeCtrlX tree;
  // The tree owns these items, so the pointers are usable only while the items are still in it.
  QTreeWidgetItem *root, *first, *hidden_parent, *hidden, *twin;
};

TEST_F(FormattedTree, FormatStatesAndTheirReadBack) {
  tree.SetItemFormatState(QStringLiteral("track-1"), CTreeCtrlX::kRunning);
  EXPECT_EQ(tree.GetItemFormatState(QStringLiteral("track-1")), 1);
  EXPECT_TRUE(CTreeCtrlX::IsBold(first));
  const auto running = tree.FormatOf(QStringLiteral("track-1"));
  // The format may be absent, and so may its font; both are checked before they are dereferenced.
  ASSERT_TRUE(running && running->font);
  EXPECT_TRUE(running->font->italic());
  EXPECT_TRUE(running->font->underline());
  EXPECT_EQ(running->colour, QColor(255, 0, 0));

  tree.SetItemFormatState(QStringLiteral("track-1"), CTreeCtrlX::kTested);
  EXPECT_EQ(tree.GetItemFormatState(QStringLiteral("track-1")), 2);
  EXPECT_EQ(tree.FormatOf(QStringLiteral("track-1"))->colour, QColor(0, 255, 0));
  // Moving from kRunning to kTested has to take the bold away again as well as change the colour.
  EXPECT_FALSE(CTreeCtrlX::IsBold(first));

  tree.SetItemFormatState(QStringLiteral("track-1"), 7);
  EXPECT_EQ(tree.GetItemFormatState(QStringLiteral("track-1")), 2) << "other values change nothing";
  tree.SetItemFormatState(QStringLiteral("track-1"), CTreeCtrlX::kPlain);
  EXPECT_EQ(tree.GetItemFormatState(QStringLiteral("track-1")), 0);
  // kPlain removes the stored format altogether; it does not leave an entry with default values.
  EXPECT_FALSE(tree.FormatOf(QStringLiteral("track-1")));
}

TEST_F(FormattedTree, BoldNeedsAVisibleItemButTheColourWaitsForIt) {
  // Bold requested for an item in a collapsed branch is dropped, while a colour requested at the
  // same point must appear once the branch is opened.
  tree.SetItemBold(QStringLiteral("track-2"), true);
  EXPECT_FALSE(CTreeCtrlX::IsBold(hidden)) << "inside a collapsed branch";
  tree.SetItemColor(QStringLiteral("track-2"), QColor(255, 0, 0));
  hidden_parent->setExpanded(true);
  EXPECT_GT(RedPixels(hidden), 0);
}

TEST_F(FormattedTree, TwinTextsShareAFormatAndASelectedItemUsesSelectionColours) {
  tree.SetItemColor(QStringLiteral("track-1"), QColor(255, 0, 0));
  EXPECT_GT(RedPixels(first), 0);
  EXPECT_GT(RedPixels(twin), 0);
  tree.setCurrentItem(first);
  first->setSelected(true);
  EXPECT_EQ(RedPixels(first), 0);
  // The twin is not selected and stays red, which shows that the format still exists and that only
  // the selected item's painting overrides it.
  EXPECT_GT(RedPixels(twin), 0);
}

TEST_F(FormattedTree, HighlightOnlyLeavesTheOldItemBoldWithoutColour) {
  tree.HighlightOnly(QStringLiteral("group"));
  tree.HighlightOnly(QStringLiteral("closed"));
  // Moving the highlight removes the old item's stored format but leaves its bold flag, so the two
  // have to be checked separately.
  EXPECT_TRUE(CTreeCtrlX::IsBold(root));
  EXPECT_FALSE(tree.FormatOf(QStringLiteral("group")));
  EXPECT_EQ(tree.GetItemFormatState(QStringLiteral("closed")), 1);
  EXPECT_EQ(GetTreeChildCount(tree, root), 1);
  // A null parent counts the top-level items: "group", "closed" and the second "track-1".
  EXPECT_EQ(GetTreeChildCount(tree, nullptr), 3);
  tree.ClearAllItems();
  EXPECT_EQ(tree.topLevelItemCount(), 0);
  // Formats are kept by text, so clearing has to drop them too; otherwise a new item with the same
  // text would take over an old format.
  EXPECT_FALSE(tree.FormatOf(QStringLiteral("closed")));
}

// --- CGridCtrl ------------------------------------------------------------

TEST(GridCtrl, NumberSettersFormatLikePrintfAndMarkTheCell) {
  CGridCtrl grid(3, 3);
  struct Case {
    float value;
    const char* text;
  };
  // The float 2.345f is stored as about 2.34500003, just above the half, so it rounds up to 2.35.
  // The case -0.004 keeps its sign although the digits round to zero.
  for (const Case c : {Case{2.345f, "2.35"}, Case{3.0f, "3.00"}, Case{-0.004f, "-0.00"},
                       Case{1234.5f, "1234.50"}}) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(grid.SetItemTextFloat(1, 1, c.value));
    EXPECT_EQ(grid.GetItemText(1, 1), QString::fromUtf8(c.text));
  }
  EXPECT_TRUE(grid.IsCellModified(1, 1));
  EXPECT_TRUE(grid.SetItemTextInt(0, 2, -17));
  EXPECT_EQ(grid.GetItemText(0, 2), QStringLiteral("-17"));
  // Valid rows and columns of this grid are 0 to 2, so index 3 is the first one refused in either
  // direction.
  EXPECT_FALSE(grid.SetItemTextInt(3, 0, 1));
  EXPECT_FALSE(grid.SetItemTextFloat(0, 3, 1.0f));
  EXPECT_EQ(grid.GetExportRowCount(), 2);
  // The export row count is a separate setting: 9 is accepted although the grid has three rows.
  grid.SetExportRowCount(9);
  EXPECT_EQ(grid.GetExportRowCount(), 9);
}

TEST(GridCtrl, AnEditorEditThatChangesTheTextTellsTheOwner) {
  CGridCtrl grid(2, 2);
  grid.resize(300, 200);
  grid.SetItemText(0, 1, QStringLiteral("old"));
  grid.show();
  QSignalSpy edited(&grid, &CGridCtrl::WM_GRID_CELL_EDITED);
  grid.editItem(grid.item(0, 1));
  // The open editor is a child of the viewport, which is how the test reaches it.
  auto* editor = grid.viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("new"));
  Q_EMIT grid.itemDelegate()->commitData(editor);  // what Return does in the editor
  ASSERT_EQ(edited.count(), 1);
  // The signal gives the column before the row, the reverse of the order GetItemText and the
  // setters take.
  EXPECT_EQ(edited.at(0).at(0).toInt(), 1);  // column
  EXPECT_EQ(edited.at(0).at(1).toInt(), 0);  // row
  EXPECT_EQ(edited.at(0).at(2).toString(), QStringLiteral("new"));
  EXPECT_EQ(grid.GetItemText(0, 1), QStringLiteral("new"));
  EXPECT_TRUE(grid.IsCellModified(0, 1));
}

TEST(GridCtrl, ARefusedEditStillTellsButShowsTheOldTextAndAnUnchangedOneSaysNothing) {
  CGridCtrl grid(2, 2);
  grid.SetItemText(1, 0, QStringLiteral("12"));
  // toInt() gives 0 for text that is not a number, so this validator refuses such text along with
  // zero and negative values.
  grid.SetEditValidator([](int, int, const QString& text) { return text.toInt() > 0; });
  QSignalSpy edited(&grid, &CGridCtrl::WM_GRID_CELL_EDITED);
  grid.EndCellEdit(1, 0, QStringLiteral("12"));
  EXPECT_EQ(edited.count(), 0);
  grid.EndCellEdit(1, 0, QStringLiteral("-3"));
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited.at(0).at(2).toString(), QStringLiteral("-3"));
  EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("12"));
  // Neither the SetItemText call above nor a refused edit marks the cell, unlike the number
  // setters and an accepted edit.
  EXPECT_FALSE(grid.IsCellModified(1, 0));
  // The refused text remains readable here after the cell has gone back to "12", so the owner can
  // tell what was typed.
  EXPECT_EQ(grid.EditedText(), QStringLiteral("-3"));
  grid.SetItemText(1, 0, QStringLiteral("5"));
  EXPECT_EQ(edited.count(), 1) << "programmatic changes send nothing";
}

// --- CMyModelDialog -------------------------------------------------------

class CDerivedEdit final : public QLineEdit {};

TEST(MyModelDialog, PaintsWhiteAndLeavesEditsAndCombosTheirSystemColours) {
  // The palette belongs to the whole application, so it is saved here and put back at the end for
  // the tests that follow.
  const QPalette saved = QApplication::palette();
  QPalette system = saved;
  system.setColor(QPalette::Window, QColor(190, 190, 190));
  // The yellowish base differs from white, so an edit that kept its system colour can be told from
  // one the dialog painted white.
  system.setColor(QPalette::Base, QColor(250, 250, 170));
  QApplication::setPalette(system);
  {
    CMyModelDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("label"));
    auto* check = new QCheckBox(QStringLiteral("check"));
    auto* edit = new QLineEdit;
    auto* combo = new QComboBox;
    auto* derived = new CDerivedEdit;
    for (QWidget* w : std::initializer_list<QWidget*>{label, check, edit, combo, derived})
      layout->addWidget(w);
    dialog.resize(300, 300);
    dialog.show();
    QApplication::processEvents();
    const QImage image = Grab(dialog);
    // The sample sits near the label's right edge, away from its short text. The label is a direct
    // child, so its geometry is already in the coordinates of the dialog's picture.
    EXPECT_EQ(QColor(image.pixel(label->geometry().right() - 2, label->geometry().center().y())),
              QColor(Qt::white));
    EXPECT_EQ(check->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(250, 250, 170));
    EXPECT_EQ(combo->palette().color(QPalette::Base), QColor(250, 250, 170));
    EXPECT_EQ(derived->palette().color(QPalette::Base), QColor(Qt::white))
        << "a derived edit class is treated like a label";

    // The dialog grows from 300 by 300, so both sampled points lie in area that did not exist
    // before and must be painted white as well.
    dialog.resize(500, 450);
    const QImage resized = Grab(dialog);
    EXPECT_EQ(QColor(resized.pixel(495, 445)), QColor(Qt::white));
    EXPECT_EQ(QColor(resized.pixel(490, 5)), QColor(Qt::white));
  }
  // The block above uses only EXPECT: a failing ASSERT would return from the test before this line
  // and leave the changed palette in place.
  QApplication::setPalette(saved);
}

}  // namespace
