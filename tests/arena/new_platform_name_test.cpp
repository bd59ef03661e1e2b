// The check of a new platform's name.

#include "arena/new_platform_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every row checks all four fields of the answer, so an accepted row must also leave caption and
// text empty, and a refused duplicate still hands back the name it was compared under.
TEST(NewPlatformName, RefusesEmptyAndTakenNamesWithoutRegardToLetterCase) {
  struct Case {
    const char* name;
    const char* typed;
    // Stored names may be in mixed case: typed "Arena" has to match "aRENA", so folding only the
    // typed name would let that duplicate through.
    std::vector<std::string> stored;
    bool accepted;
    const char* result;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"empty", "", {"A"}, false, "", "实验平台", "平台名称不能为空"},
      {"empty, none stored", "", {}, false, "", "实验平台", "平台名称不能为空"},
      {"none stored keeps its case", "arena 1", {}, true, "arena 1", "", ""},
      {"upper-cased once one is stored", "arena 1", {"other"}, true, "ARENA 1", "", ""},
      {"same name in another case", "Arena", {"x", "aRENA"}, false, "ARENA", "平台",
       "平台名不能重复:平台ARENA已经存在!"},
      {"Chinese is kept as it is", "平台a", {"平台b"}, true, "平台A", "", ""},
      {"Chinese duplicate", "平台a", {"平台A"}, false, "平台A", "平台", "平台名不能重复:平台平台A已经存在!"},
      // Only ASCII letters fold: the full-width Ａ is another name.
      {"full-width letters differ", "Ａ", {"ａ"}, true, "Ａ", "", ""},
      {"quotes are only text", "x'; DROP TABLE \"PlatformSetting\";--", {"y"}, true,
       "X'; DROP TABLE \"PLATFORMSETTING\";--", "", ""},
  };
  for (const Case& c : cases) {
    // A failed EXPECT does not end the loop, so the trace tells which row a failure belongs to.
    SCOPED_TRACE(c.name);
    const NewPlatformNameCheck check = CheckNewPlatformName(c.typed, c.stored);
    EXPECT_EQ(check.accepted, c.accepted);
    EXPECT_EQ(check.name, c.result);
    EXPECT_EQ(check.refusal_caption, c.caption);
    EXPECT_EQ(check.refusal_text, c.text);
  }
}

}  // namespace
