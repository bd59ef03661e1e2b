/*
 * Feeds expression strings to CCalcExpression and compares the text a user would see. Shown turns
 * either outcome, the formatted result or the exception's message, into one string, so one table
 * can hold both; CodeOf evaluates the text again for the error code. The last test repeats a few
 * cases under decimal commas in the C++ and C locales, which are process-wide and so are put back
 * by guards.
 */
#include "toolbox/calc_expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <string>

#include "tests/support/comma_locale.h"

namespace {

// What the calculator shows for an expression: the result or the message.
std::string Shown(const std::string& text) {
  // Construction is inside the try as well, so an exception from either step becomes text.
  try {
    CCalcExpression expression(text);
    return FormatCalcResult(expression.Evaluate());
  } catch (const CCalcException& error) {
    return error.what();
  }
}

// -1 means no exception, so it must stay apart from the codes, 0 to 7 in the table below.
int CodeOf(const std::string& text) {
  try {
    CCalcExpression(text).Evaluate();
  } catch (const CCalcException& error) {
    return error.Code();
  }
  return -1;
}

// Powers group from the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64, not 2 ^ 9 = 512. A factorial takes
// only the operand next to it, so 2 + 3 ! is 2 + 6 = 8.
TEST(CalcExpression, TheExamplesOfTheKeypad) {
  const struct {
    const char* expression;
    const char* shown;
    int code;  // -1: a result
  } cases[] = {
      {"2 * ( 3 ) + 1", "7.000000", -1},
      {"sin ( 1 ) + 2", "2.841471", -1},
      {"2 * sin ( 1 ) + 3", "4.682942", -1},
      {"5 - 3 - 1", "1.000000", -1},
      {"2 ^ 3 ^ 2", "64.000000", -1},
      {"2 ^ -1", "0.500000", -1},
      {"3 !", "6.000000", -1},
      {"2 + 3 !", "8.000000", -1},
      {"( 2 + 1 ) !", "6.000000", -1},
      {"2 * - ( 3 )", "Syntax error: --> *- <--", 6},
      {"* 2", "Syntax error: --> * <--", 6},
      {") (", "括号个数不匹配或右括号在左括号之前出现", 1},
      {"( 1", "括号个数不匹配", 1},
      {"1 / 0", "除数不应为0", 0},
      {"sqrt 0", "开方不应为非负数", 0},
      {"sqrt ( 0 )", "开方不应为非负数", 0},
      {"log 0", "对数不应为非负数", 0},
      {"2.5 !", "阶乘应为整数", 0},
      {"SIN 1", "非法字符", 3},
      {"abc 1", "非法字符", 3},
      {"cat 1", "wrong input: --> cat <--", 2},
      {"", "表达式不能为空", 7},
      {"1 . . 2", "小数点过多", 4},
      {"- 0", "获取操作数失败", 5},
      {"0", "0.000000", -1},
      {". 5", "wrong input: --> . <--", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Shown(c.expression), c.shown);
    EXPECT_EQ(CodeOf(c.expression), c.code);
  }
}

// A sign before "(" applies after the power, so - ( 2 ) ^ 2 is -(2 ^ 2) = -4, but a sign before a
// number belongs to it, so - 3 ! is refused as the factorial of -3. sin 2 ^ 2 is 0.909297 squared,
// 0.826822.
TEST(CalcExpression, MoreOfTheRules) {
  const struct {
    const char* expression;
    const char* shown;
  } cases[] = {
      // A sign before "(" or a function negates what follows.
      {"- ( 2 )", "-2.000000"},
      {"- sin 1", "-0.841471"},
      {"+ ( 2 )", "2.000000"},
      {"- ( 2 ) + 3", "1.000000"},
      {"- ( 2 ) ^ 2", "-4.000000"},
      // A function binds tighter than every operator.
      {"sin 2 ^ 2", "0.826822"},
      {"ln ( 2.5 )", "0.916291"},
      {"log 100", "2.000000"},
      {"cos 0", "1.000000"},
      {"tan ( 1 )", "1.557408"},
      {"sqrt 2 * sqrt 2", "2.000000"},
      {"1 - - 1", "2.000000"},
      {"00.0 + 1", "1.000000"},
      {"0.", "0.000000"},
      {"2 .", "2.000000"},
      {"10 / 4 * 2", "5.000000"},
      {"1 / 3", "0.333333"},
      {"1 ! + 0 !", "2.000000"},
      {"- 3 !", "阶乘应为非负数"},
      {"1 +", "无意义的运算符"},
      {"1 * ", "Syntax error: --> * <--"},
      {"2 ( 3 )", "Syntax error: --> 2( <--"},
      {"1000000 ( 1 )", "Syntax error: --> 1e+06( <--"},
      {"sin", "Syntax error: --> sin <--"},
      {"2 sin 1", "Syntax error: --> 2sin <--"},
      {"( )", "Syntax error: --> () <--"},
      {"3 ! 2", "Syntax error: --> !2 <--"},
      {"ln - 1", "Syntax error: --> ln- <--"},
      {"ln ( - 1 )", "对数不应为非负数"},
      {"sqrt ( - 4 )", "开方不应为非负数"},
      {"0.0000000000000000001", "获取操作数失败"},
      {"2 ^ 10000", "inf"},
      {"1 - 2 ^ 10000", "-inf"},
      {"日", "非法字符"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Shown(c.expression), c.shown);
  }
}

TEST(CalcExpression, LargeFactorialsAreInfiniteAtOnce) {
  // 170! is about 7.26e306, the last factorial a double can hold; only its leading digits are
  // compared.
  EXPECT_EQ(Shown("170 !").substr(0, 8), "72574156");
  EXPECT_EQ(Shown("171 !"), "inf");
  // Far too many steps to multiply out: answered without a loop.
  EXPECT_EQ(Shown("1000000000000000 !"), "inf");
  // About 1e23, beyond the range of a 64-bit integer.
  EXPECT_EQ(Shown("99999999999999999999999 !"), "inf");
}

TEST(CalcExpression, BlanksAndTabsAreRemovedFirst) {
  CCalcExpression expression(" 1\t+ 2 ");
  EXPECT_EQ(expression.Text(), "1+2");
  EXPECT_DOUBLE_EQ(expression.Evaluate(), 3.0);
  // ASSERT, so that Tokens()[1] is not read from a shorter list.
  ASSERT_EQ(expression.Tokens().size(), 3u);
  EXPECT_EQ(expression.Tokens()[1].type, CCalcExpression::kOperator);
}

// Restores the C++ locale of the process.
struct CppLocaleGuard {
  ~CppLocaleGuard() { std::locale::global(std::locale::classic()); }
};

struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(CalcExpression, NumbersIgnoreACommaLocale) {
  CppLocaleGuard guard;
  // The locale owns the facet and deletes it. Having no name, it leaves the C library's locale
  // unchanged when made global, so CCommaLocale is needed as well.
  std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // The C library's own number functions use a comma too.
  const CCommaLocale comma;

  EXPECT_EQ(Shown("2.5 * 2"), "5.000000");
  EXPECT_EQ(Shown("1 / 4"), "0.250000");
  EXPECT_EQ(Shown("1000000 ("), "括号个数不匹配");
  EXPECT_EQ(Shown("1000000 ( 1 )"), "Syntax error: --> 1e+06( <--");
  // Skipping comes last so that the checks above still run and can fail.
  if (!comma.Active()) GTEST_SKIP() << "no comma locale could be made; checked under the C++ locale only";
}

}  // namespace
