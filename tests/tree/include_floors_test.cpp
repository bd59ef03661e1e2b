/*
 * Tests the reading of the floor table, the finding of includes and the judging of them, mostly on
 * small inputs written out here, and then applies the same steps to the real source tree.
 * SmallTable and Files build the inputs of the rule cases from short text, so those need no disk;
 * the scan test writes its own temporary tree. Refusals and parse errors are compared as whole
 * texts, so a change of wording in the checker must be made here too. The last test finds the tree
 * through the environment variable KELVORA_TEST_SOURCE_DIR and fails when it is not set.
 */
#include "tests/tree/include_floors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A small tree of the same shape as the real one.
constexpr char kTable[] = R"(# a comment
1 base
2 stimulus camera
3 model
4 storage
5 plans tracking arena program
6 widgets
7 arena/ui tracking/ui
8 app app/ui

outside tests bench
)";

// gtest's ASSERT macros need a function that returns void, so this one uses EXPECT and falls back
// to an empty table. The cases that use it then fail by their texts instead of reading an empty
// optional.
FloorTable SmallTable() {
  std::string error;
  std::optional<FloorTable> table = ParseFloorTable(kTable, error);
  EXPECT_TRUE(table) << error;
  return table.value_or(FloorTable{});
}

// Files with their includes, each file's lines numbered from 1 in the order
// given.
std::vector<SourceFile> Files(const std::vector<std::pair<std::string, std::string>>& includes) {
  std::vector<SourceFile> files;
  for (const auto& [file, target] : includes) {
    // Pairs that name the same file are gathered in one SourceFile, even when other files stand
    // between them. Files keep the order of their first mention; unlike ScanTree, nothing is
    // sorted here.
    auto it = std::find_if(files.begin(), files.end(),
                           [&](const SourceFile& f) { return f.path == file; });
    // insert may move the vector's storage, so `it` is taken anew from its result before it is
    // used.
    if (it == files.end()) it = files.insert(files.end(), SourceFile{file, {}});
    it->includes.push_back(
        QuotedInclude{file, static_cast<int>(it->includes.size()) + 1, target});
  }
  return files;
}

struct CheckCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> includes;  // file, included path
  // The whole texts in the order CheckIncludes returns them; empty when nothing may be refused.
  std::vector<std::string> refusals;
};

// The expected circle texts follow the sorted folder names, not the order of the pairs: plans,
// program, tracking, though program's include is given last of the three. In that case arena
// includes a member of the circle, but no member leads back to it, so it is not named. app and
// app/ui share floor 8 and so fall under the circle rule, while arena/ui on floor 7 lies above
// arena on floor 5 and falls under the floor rule.
const CheckCase kCheckCases[] = {
    {"a lower floor and the own folder",
     {{"model/channel.h", "base/counted_ptr.h"},
      {"model/channel.cpp", "model/channel.h"},
      {"storage/channel_store.cpp", "model/channel.h"},
      {"app/ui/main.cpp", "base/legacy_text.h"}},
     {}},
    {"a higher floor",
     {{"model/channel.h", "base/counted_ptr.h"}, {"model/channel.h", "tracking/track_manager.h"}},
     {"model/channel.h:2 includes \"tracking/track_manager.h\": tracking/ is on floor 5, above "
      "model/ on floor 3; a folder includes only its own floor and the floors below"}},
    {"a core folder and its own ui",
     {{"arena/presenter.h", "arena/ui/view.h"}},
     {"arena/presenter.h:1 includes \"arena/ui/view.h\": arena/ui/ is on floor 7, above arena/ on "
      "floor 5; a folder includes only its own floor and the floors below"}},
    {"a ui folder and its own core", {{"arena/ui/view.h", "arena/presenter.h"}}, {}},
    {"siblings one way",
     {{"arena/presenter.cpp", "tracking/track_manager.h"},
      {"plans/rehearsal.cpp", "tracking/tracking_context.h"},
      {"tracking/ui/form.cpp", "arena/ui/view.h"}},
     {}},
    {"two siblings in a circle",
     {{"arena/presenter.cpp", "tracking/track_manager.h"},
      {"tracking/track_manager.cpp", "arena/presenter.h"}},
     {"on floor 5, arena/ and tracking/ include each other in a circle: "
      "arena/presenter.cpp:1 includes \"tracking/track_manager.h\"; "
      "tracking/track_manager.cpp:1 includes \"arena/presenter.h\"."}},
    {"three siblings in a circle, and one outside it",
     {{"plans/form.h", "tracking/context.h"},
      {"tracking/context.h", "program/globals.h"},
      {"program/globals.cpp", "plans/form.h"},
      {"arena/presenter.cpp", "tracking/context.h"}},
     {"on floor 5, plans/, program/ and tracking/ include each other in a circle: "
      "plans/form.h:1 includes \"tracking/context.h\"; "
      "program/globals.cpp:1 includes \"plans/form.h\"; "
      "tracking/context.h:1 includes \"program/globals.h\"."}},
    {"the two folders of the top floor in a circle",
     {{"app/ui/app.cpp", "app/session.h"}, {"app/session.cpp", "app/ui/app.h"}},
     {"on floor 8, app/ and app/ui/ include each other in a circle: "
      "app/session.cpp:1 includes \"app/ui/app.h\"; app/ui/app.cpp:1 includes \"app/session.h\"."}},
    {"other subfolders belong to their folder",
     {{"storage/tools/make.cpp", "storage/schema.h"},
      {"storage/tools/make.cpp", "tracking/track_manager.h"}},
     {"storage/tools/make.cpp:2 includes \"tracking/track_manager.h\": tracking/ is on floor 5, "
      "above storage/ on floor 4; a folder includes only its own floor and the floors below"}},
    {"an include without its folder",
     {{"model/channel.cpp", "channel.h"}},
     {"model/channel.cpp:1 includes \"channel.h\", which names no folder: write "
      "\"<folder>/channel.h\""}},
    {"a folder on no floor",
     {{"gadgets/gadget.cpp", "base/legacy_text.h"}},
     {"gadgets/gadget.cpp: folder gadgets/ stands on no floor of the floor table"}},
    {"an include of a folder on no floor",
     {{"model/channel.cpp", "gadgets/gadget.h"}},
     {"model/channel.cpp:1 includes \"gadgets/gadget.h\": gadgets/ stands on no floor of the "
      "floor table"}},
    {"code on a floor and the tests",
     {{"model/channel.cpp", "tests/support/temp_dir.h"}},
     {"model/channel.cpp:1 includes \"tests/support/temp_dir.h\": tests/ stands on no floor, and "
      "code on a floor may not use it"}},
    {"the tests and the benchmarks use any floor",
     {{"tests/app/main_frame_test.cpp", "app/ui/main_frame.h"},
      {"tests/support/temp_dir.cpp", "temp_dir.h"},
      {"bench/store_bench.cpp", "tests/support/temp_dir.h"}},
     {}},
    {"a file at the root",
     {{"main.cpp", "app/ui/kelvora_app.h"}},
     {"main.cpp: a file at the root of the tree stands on no floor of the floor table"}},
};

TEST(IncludeFloors, CheckFollowsTheTable) {
  const FloorTable table = SmallTable();
  for (const CheckCase& c : kCheckCases) {
    SCOPED_TRACE(c.name);
    // EXPECT lets the remaining cases run after a mismatch, and the trace above names the case
    // that failed.
    EXPECT_EQ(CheckIncludes(table, Files(c.includes)), c.refusals);
  }
}

struct TableCase {
  const char* name;
  const char* text;
  const char* error;  // null when the table is read
};

// A case with a null error must yield exactly the table written out in the test below: base on 1,
// a and b on 2, t outside. Another readable text with different folders would need its own
// expected table. The error cases stop at their first fault, so each holds just one.
const TableCase kTableCases[] = {
    {"comments, blank lines and blanks", "# floors\n\n1\tbase  # the bottom\n2 a b\noutside t\n",
     nullptr},
    {"a floor left out", "1 base\n3 model\n",
     "line 2 of the floor table: floor 3 follows floor 1; floors rise by one from 1"},
    {"floors not from 1", "2 base\n", "line 1 of the floor table: floor 2 follows floor 0; floors "
                                      "rise by one from 1"},
    {"a folder on two floors", "1 base\n2 model base\n",
     "line 2 of the floor table: base/ is named twice"},
    {"a folder on a floor and outside", "1 base\noutside base\n",
     "line 2 of the floor table: base/ is named twice"},
    {"a word that is no floor", "one base\n",
     "line 1 of the floor table: \"one\" is neither a floor number nor \"outside\""},
    {"a floor without folders", "1 base\n2 # nothing\n",
     "line 2 of the floor table: a floor or \"outside\" names no folder"},
    {"two outside lines", "1 base\noutside tests\noutside bench\n",
     "line 3 of the floor table: a second \"outside\" line"},
    {"no floor at all", "outside tests\n", "the floor table names no floor"},
};

TEST(IncludeFloors, TableIsReadOrRefusedWithItsLine) {
  for (const TableCase& c : kTableCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<FloorTable> table = ParseFloorTable(c.text, error);
    if (c.error == nullptr) {
      // ASSERT ends the whole test here, because the lines below read through `table`, which would
      // be empty.
      ASSERT_TRUE(table) << error;
      // Maps compare only when their types match, so the comparator std::less<> must be repeated
      // from FloorTable.
      const std::map<std::string, int, std::less<>> floors{{"base", 1}, {"a", 2}, {"b", 2}};
      EXPECT_EQ(table->floor_of, floors);
      EXPECT_EQ(table->outside, (std::set<std::string, std::less<>>{"t"}));
    } else {
      EXPECT_FALSE(table);
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(IncludeFloors, FolderOfAPath) {
  // Only a second component named ui makes a folder of its own: "arena/more/ui/deep.h" has ui in
  // third place and stays with arena. A path without a slash gives the empty folder.
  const std::pair<const char*, const char*> cases[] = {
      {"arena/ui/expr_platform.h", "arena/ui"},
      {"arena/expr_platform_presenter.h", "arena"},
      {"storage/tools/make_template_database.cpp", "storage"},
      {"arena/more/ui/deep.h", "arena"},
      {"tests/app/main_frame_test.cpp", "tests"},
      {"main.cpp", ""},
  };
  for (const auto& [path, folder] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FolderOf(path), folder);
  }
}

TEST(IncludeFloors, OnlyQuotedIncludesThatAreNotCommentedOut) {
  // The lines that must be passed over are an angle-bracket include, one commented out, a #define
  // with a quoted path and an include whose quote is never closed. The second and sixth lines show
  // that blanks around "#" and before the quote are optional.
  const char text[] =
      "#include \"a/b.h\"\n"
      "  #  include \"c/d.h\"  // why\n"
      "#include <vector>\n"
      "// #include \"e/f.h\"\n"
      "#define NAME \"g/h.h\"\n"
      "#include\"i/j.h\"\n"
      "#include \"unterminated\n";
  const std::vector<QuotedInclude> includes = ParseIncludes("x/y.cpp", text);
  std::vector<std::pair<int, std::string>> found;
  for (const QuotedInclude& include : includes) {
    EXPECT_EQ(include.file, "x/y.cpp");
    found.emplace_back(include.line, include.target);
  }
  const std::vector<std::pair<int, std::string>> expected{{1, "a/b.h"}, {2, "c/d.h"}, {6, "i/j.h"}};
  EXPECT_EQ(found, expected);
}

TEST(IncludeFloors, ScanPassesOverBuildTreesAndHiddenFolders) {
  CTempDir root;
  // The files to be passed over hold includes as well, so a wrong scan would bring in more than a
  // name. notes.txt tests the file ending; "build" and "build-sanitize" lie at the top and are
  // left out, while tests/model/build lies deeper and is kept. Folders that start with a dot are
  // left out at both depths shown.
  const std::pair<const char*, const char*> files[] = {
      {"model/channel.cpp", "#include \"model/channel.h\"\n#include \"base/counted_ptr.h\"\n"},
      {"model/channel.h", "#pragma once\n"},
      {"arena/ui/view.h", "#include \"arena/presenter.h\"\n"},
      {"arena/notes.txt", "#include \"widgets/hover_button.h\"\n"},
      {"build/include/model/channel.h", "#include \"tracking/x.h\"\n"},
      {"build-sanitize/x.cpp", "#include \"app/ui/y.h\"\n"},
      {".git/x.h", "#include \"app/ui/y.h\"\n"},
      {"model/.cache/x.h", "#include \"app/ui/y.h\"\n"},
      {"tests/model/build/keep.cpp", "#include \"model/channel.h\"\n"},
  };
  for (const auto& [path, text] : files) {
    // An ofstream creates no folders, so the parents are made first.
    fs::create_directories((root / path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the scan reads it.
    std::ofstream(root / path) << text;
  }
  const std::vector<SourceFile> scanned = ScanTree(root.path());
  std::vector<std::string> paths;
  for (const SourceFile& file : scanned) paths.push_back(file.path);
  const std::vector<std::string> expected{"arena/ui/view.h", "model/channel.cpp",
                                          "model/channel.h", "tests/model/build/keep.cpp"};
  // ASSERT, because the checks below index `scanned` and take entry 1 to be model/channel.cpp.
  ASSERT_EQ(paths, expected);
  ASSERT_EQ(scanned[1].includes.size(), 2u);
  EXPECT_EQ(scanned[1].includes[1].target, "base/counted_ptr.h");
  EXPECT_EQ(scanned[1].includes[1].line, 2);
}

// The check of the tree itself: what the build and the review must keep.
TEST(IncludeFloors, EveryIncludeOfTheTreeKeepsToTheFloorTable) {
  const char* source_dir = std::getenv("KELVORA_TEST_SOURCE_DIR");
  // Building a path from a null pointer is undefined, so the test ends here when the variable is
  // missing.
  ASSERT_NE(source_dir, nullptr);
  const fs::path root(source_dir);
  const fs::path floors = root / "cmake" / "floors.txt";
  ASSERT_TRUE(fs::is_regular_file(floors)) << "no cmake/floors.txt under " << root;
  const std::string text = ReadFile(floors);
  std::string error;
  const std::optional<FloorTable> table = ParseFloorTable(text, error);
  ASSERT_TRUE(table) << error;

  const std::vector<SourceFile> files = ScanTree(root);
  // A scan of the wrong folder could find hardly any files, hence no refusals, and the test would
  // pass without having checked anything. The bound must stay below the number of source files in
  // the tree.
  EXPECT_GT(files.size(), 300u) << "the scan missed the tree";
  // The opposite check to CheckIncludes: that one refuses files whose folder is not in the table,
  // this one reports folders of the table without files. A file in arena/ui does not count for
  // arena, as FolderOf tells them apart.
  for (const auto& [folder, floor] : table->floor_of) {
    const bool has_code = std::any_of(files.begin(), files.end(), [&](const SourceFile& file) {
      return FolderOf(file.path) == folder;
    });
    EXPECT_TRUE(has_code) << "folder " << folder << "/ of floor " << floor
                          << " holds no source file: mend cmake/floors.txt";
  }
  // ADD_FAILURE does not end the test, so one run lists all refusals.
  for (const std::string& refusal : CheckIncludes(*table, files)) ADD_FAILURE() << refusal;
}

}  // namespace
