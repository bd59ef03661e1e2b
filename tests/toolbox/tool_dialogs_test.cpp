// The Tools menu's calculator and stopwatch, driven through their buttons.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "toolbox/ui/blink_label.h"
#include "toolbox/ui/computer_dlg.h"
#include "toolbox/ui/second_watch_dlg.h"
#include "widgets/hover_button.h"

namespace {

// The keys' control ids by the text they append.
int KeyId(char c) {
  switch (c) {
    case '0': return 1048; case '1': return 1049; case '2': return 1050; case '3': return 1051;
    case '4': return 1052; case '5': return 1053; case '6': return 1054; case '7': return 1058;
    case '8': return 1056; case '9': return 1057; case '.': return 1025; case '+': return 1019;
    case '-': return 1020; case '*': return 1021; case '/': return 1022; case '^': return 1023;
    case '(': return 1017; case ')': return 1018; case '!': return 1015;
    default: return 0;
  }
}

struct Calculator : testing::Test {
  Calculator() { dialog.show(); }
  void Press(const char* keys) {
    for (const char* c = keys; *c != '\0'; ++c) {
      CHoverButton* key = dialog.Key(KeyId(*c));
      ASSERT_NE(key, nullptr) << *c;
      key->click();
    }
  }
  QString Text() const { return dialog.Edit()->text(); }
  CComputerDlg dialog;
};

TEST_F(Calculator, KeysBuildTheExpressionAndComputeShowsTheResultSelected) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("             计算器"));
  Press("2*(3)+1");
  EXPECT_EQ(Text(), QStringLiteral("2*(3)+1"));
  EXPECT_EQ(dialog.Edit()->cursorPosition(), 7);
  dialog.ComputeKey()->click();
  EXPECT_EQ(Text(), QStringLiteral("7.000000"));
  EXPECT_EQ(dialog.Edit()->selectedText(), QStringLiteral("7.000000"));
  Press("+");
  EXPECT_EQ(Text(), QStringLiteral("7.000000+")) << "the result starts the next expression";
  dialog.Key(1012)->click();  // sin
  Press("1");
  dialog.ComputeKey()->click();
  EXPECT_EQ(Text(), QStringLiteral("7.841471"));

  dialog.Key(CComputerDlg::kClearKey)->click();
  EXPECT_EQ(Text(), QString());
  dialog.Key(1028)->click();  // sqrt
  dialog.Key(1027)->click();  // ln
  EXPECT_EQ(Text(), QStringLiteral("sqrtln"));
}

TEST_F(Calculator, BackspaceTakesOneWholeCharacterOfAMessage) {
  Press("1/0");
  dialog.ComputeKey()->click();
  EXPECT_EQ(Text(), QStringLiteral("除数不应为0"));
  dialog.Key(CComputerDlg::kBackspaceKey)->click();
  EXPECT_EQ(Text(), QStringLiteral("除数不应为"));
  dialog.Key(CComputerDlg::kBackspaceKey)->click();
  EXPECT_EQ(Text(), QStringLiteral("除数不应"));
  dialog.Edit()->setText(QStringLiteral("1𝟘"));  // a character outside the basic plane
  dialog.Key(CComputerDlg::kBackspaceKey)->click();
  EXPECT_EQ(Text(), QStringLiteral("1"));
  dialog.Key(CComputerDlg::kClearKey)->click();
  dialog.Key(CComputerDlg::kBackspaceKey)->click();
  EXPECT_EQ(Text(), QString());
}

TEST_F(Calculator, TypedExpressionsWorkTooAndEveryKeyHasItsPicture) {
  QTest::keyClicks(dialog.Edit(), QStringLiteral("2.5 * 2"));
  QTest::keyClick(dialog.Edit(), Qt::Key_Return);  // the compute key is the default button
  EXPECT_EQ(Text(), QStringLiteral("5.000000"));
  for (const int id : {1048, 1049, 1050, 1051, 1052, 1053, 1054, 1058, 1056, 1057, 1025, 1019, 1020,
                       1021, 1022, 1023, 1017, 1018, 1015, 1012, 1013, 1014, 1026, 1027, 1028,
                       CComputerDlg::kBackspaceKey, CComputerDlg::kClearKey}) {
    SCOPED_TRACE(id);
    CHoverButton* key = dialog.Key(id);
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->InIcon().isNull());
    EXPECT_FALSE(key->OutIcon().isNull()) << "its grey copy";
    EXPECT_FALSE(key->IsBorderEnabled());
  }
  EXPECT_FALSE(dialog.ComputeKey()->InIcon().isNull());
  EXPECT_TRUE(dialog.ComputeKey()->HasRoundCorners());
  dialog.Edit()->setText(QStringLiteral("1/0"));
  dialog.ComputeKey()->click();
  EXPECT_TRUE(dialog.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/calculator.png")));
}

TEST(Stopwatch, StartStopResetAndTicks) {
  CSecondWatchDlg dialog;
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("                 秒表"));
  EXPECT_EQ(dialog.Display()->Text(), QStringLiteral("00:00:00.000"));
  EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("开始"));
  EXPECT_EQ(dialog.ResetButton()->text(), QStringLiteral("清零"));

  dialog.StartButton()->click();
  EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("停止"));
  EXPECT_FALSE(dialog.ResetButton()->isEnabled());
  EXPECT_TRUE(dialog.Timer()->isActive());
  EXPECT_EQ(dialog.Timer()->interval(), 50);
  dialog.Timer()->stop();  // the test ticks by itself
  for (int i = 0; i < 25; ++i) dialog.OnTimer();
  EXPECT_EQ(dialog.Display()->Text(), QStringLiteral("00:00:01.250"));
  dialog.ResetButton()->click();  // disabled while running
  EXPECT_EQ(dialog.State().ElapsedMs(), 1250);

  dialog.StartButton()->click();
  EXPECT_EQ(dialog.StartButton()->text(), QStringLiteral("开始"));
  EXPECT_TRUE(dialog.ResetButton()->isEnabled());
  EXPECT_FALSE(dialog.Timer()->isActive());
  EXPECT_TRUE(dialog.grab().save(QStringLiteral(KELVORA_BUILD_DIR "/stopwatch.png")));
  dialog.ResetButton()->click();
  EXPECT_EQ(dialog.Display()->Text(), QStringLiteral("00:00:00.00"));
  dialog.StartButton()->click();
  dialog.Timer()->stop();
  dialog.OnTimer();
  EXPECT_EQ(dialog.Display()->Text(), QStringLiteral("00:00:00.050"));
}

}  // namespace
