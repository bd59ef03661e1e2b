#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The check of every quoted include of the source tree against the floor
// table (cmake/floors.txt). The libraries' links and include paths refuse
// most upward uses already; this also refuses what they cannot see: an
// include of a header alone, a circle of folders of one floor, a core
// folder including its own ui/, code on a floor including the tests.

// The table: the floor of each folder, and the top folders whose code
// stands on no floor (the tests, the benchmarks).
struct FloorTable {
  std::map<std::string, int, std::less<>> floor_of;
  std::set<std::string, std::less<>> outside;
};

// Reads the table's text: "<floor> <folder>..." lines with floors rising
// from 1, one "outside <folder>..." line, blank lines and "#" comments.
// Null with the reason in `error` (naming the line) for anything else, a
// folder named twice among them.
std::optional<FloorTable> ParseFloorTable(std::string_view text, std::string& error);

// The folder of the table a path of the tree belongs to: its first
// component, with "/ui" when the second is the subfolder ui ("arena/ui");
// other subfolders belong to their folder ("storage/tools/x.cpp" is
// storage). Empty for a file at the root of the tree.
std::string FolderOf(std::string_view path);

// One #include "..." of a file.
struct QuotedInclude {
  std::string file;  // relative to the root of the tree
  int line = 0;      // from 1
  std::string target;
};

// The quoted includes of one file's text, in their order. Angle-bracket
// includes and lines commented out with // are not includes of the tree.
std::vector<QuotedInclude> ParseIncludes(std::string_view file, std::string_view text);

// Every .h and .cpp file of the tree under `root` with its quoted includes;
// folders whose names start with "." and the top folders whose names start
// with "build" (build trees) are passed over. Files are named relative to
// `root`, in sorted order.
struct SourceFile {
  std::string path;
  std::vector<QuotedInclude> includes;
};
std::vector<SourceFile> ScanTree(const std::filesystem::path& root);

// What the table refuses of these files, one text per refusal, naming the
// file, the line and the rule; empty when everything is allowed. A file of
// a folder on a floor may include its own folder, the folders below its
// floor, and folders of its own floor as long as no folders of the floor
// include each other in a circle. Files outside the floors are not checked.
std::vector<std::string> CheckIncludes(const FloorTable& table,
                                       const std::vector<SourceFile>& files);
