#include "base/path_names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(PathNames, SafeComponentReplacesSeparatorsAndControls) {
  struct Case { const char* name; std::string_view in; const char* out; };
  const Case cases[] = {
      {"plain", "鼠-1", "鼠-1"},
      {"slash", "a/b", "a_b"},
      {"backslash", "a\\b", "a_b"},
      {"dot dot inside", "../x", ".._x"},
      {"control", "a\tb\n", "a_b_"},
      {"nul", std::string_view("a\0b", 3), "a_b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto safe = MakeSafeFileComponent(c.in);
    ASSERT_TRUE(safe.has_value());
    EXPECT_EQ(*safe, c.out);
  }
}

TEST(PathNames, SafeComponentRefusesEmptyAndDots) {
  EXPECT_FALSE(MakeSafeFileComponent("").has_value());
  EXPECT_FALSE(MakeSafeFileComponent(".").has_value());
  EXPECT_FALSE(MakeSafeFileComponent("..").has_value());
}

TEST(PathNames, InsideFolderIsLexicalAndStrict) {
  EXPECT_TRUE(IsInsideFolder("/a/b", "/a/b/c"));
  EXPECT_TRUE(IsInsideFolder("/a/b", "/a/b/c/../d"));
  EXPECT_FALSE(IsInsideFolder("/a/b", "/a/b"));
  EXPECT_FALSE(IsInsideFolder("/a/b", "/a/b/../c"));
  EXPECT_FALSE(IsInsideFolder("/a/b", "/a/bc"));
}

TEST(PathNames, MakeDirectoryPathCreatesEveryLevelPrivately) {
  CTempDir dir;
  const fs::path deep = dir / "x" / "y" / "z";
  ASSERT_TRUE(MakeDirectoryPath(deep));
  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_TRUE(MakeDirectoryPath(deep));
}

TEST(PathNames, MakeDirectoryPathFailsOverAFile) {
  CTempDir dir;
  { std::FILE* f = std::fopen((dir / "file").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  EXPECT_FALSE(MakeDirectoryPath(dir / "file" / "sub"));
}
