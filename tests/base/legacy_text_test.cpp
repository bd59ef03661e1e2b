#include "base/legacy_text.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(LegacyText, CountsAsciiOnceAndOthersTwice) {
  EXPECT_EQ(LegacyByteLength(""), 0);
  EXPECT_EQ(LegacyByteLength("abc"), 3);
  EXPECT_EQ(LegacyByteLength("实验"), 4);
  EXPECT_EQ(LegacyByteLength("a实b"), 4);
}

TEST(LegacyText, TruncateNeverSplitsACharacter) {
  EXPECT_EQ(TruncateToLegacyBytes("a实验", 2), "a");
  EXPECT_EQ(TruncateToLegacyBytes("a实验", 3), "a实");
  EXPECT_EQ(TruncateToLegacyBytes("abc", 10), "abc");
  EXPECT_EQ(TruncateToLegacyBytes("abc", 0), "");
}

TEST(LegacyText, MalformedBytesCountAsSingleCharacters) {
  const std::string broken = "\xE5\xAE";  // a cut three-byte sequence
  EXPECT_EQ(LegacyByteLength(broken), 4);
  EXPECT_EQ(TruncateToLegacyBytes(broken, 2), "\xE5");
}

TEST(LegacyText, NumbersIgnoreTheLocale) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  EXPECT_EQ(FormatFixed(3.14159, 2), "3.14");
  EXPECT_EQ(FormatFixed(-0.5, 1), "-0.5");
  EXPECT_EQ(FormatInt(-12), "-12");
  std::setlocale(LC_ALL, "C");
}
