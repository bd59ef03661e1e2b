/*
 * Judges the quoted includes of a source tree by a table that gives folders a floor number.
 * ParseFloorTable turns the table's text into lookups, and ScanTree walks the disk and passes the
 * text of the files it keeps to ParseIncludes. CheckIncludes takes both results, maps paths to
 * folders with FolderOf and compares floor numbers. Includes between two folders of one floor
 * can't be judged singly, so they are gathered as a graph that Circles searches after the last
 * file. Nothing is kept between calls, and only ScanTree touches the disk, so the other steps can
 * run on plain text.
 */
#include "tests/tree/include_floors.h"

#include <algorithm>
#include <cctype>

#include "tests/support/read_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    // Blanks at the end of a line leave j equal to i on the last pass; the test keeps that from
    // adding an empty word.
    if (j > i) words.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The views point into `text`, which must outlive them. Blank lines are kept, so a caller that
// counts lines gets true line numbers; a final newline adds no extra empty line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    // Without this stop, npos + 1 would wrap to 0, nothing would be removed and the loop would
    // never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// At most three digits are taken, so stoi can neither overflow nor throw. A sign is no digit, so
// "-1" is refused here, while "0" passes and fails the caller's order check.
std::optional<int> FloorNumber(const std::string& word) {
  if (word.empty() || word.size() > 3) return std::nullopt;
  for (char c : word) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return std::stoi(word);
}

std::string Where(const QuotedInclude& include) {
  return include.file + ":" + std::to_string(include.line) + " includes \"" + include.target +
         "\"";
}

// The folders of one floor as a graph: an edge for each folder including
// another, with the first include that makes it.
using Edges = std::map<std::string, std::map<std::string, QuotedInclude>>;

// The groups of folders that include each other in a circle (strongly
// connected components of more than one folder), each sorted, in sorted
// order.
std::vector<std::vector<std::string>> Circles(const Edges& edges) {
  // A folder that is included but includes nothing on its floor is no key of `edges`, so the
  // targets are gathered too.
  std::set<std::string> nodes;
  for (const auto& [from, to] : edges) {
    nodes.insert(from);
    for (const auto& entry : to) nodes.insert(entry.first);
  }
  // Two folders are in one circle when each reaches the other.
  std::map<std::string, std::set<std::string>> reach;
  for (const std::string& start : nodes) {
    std::vector<std::string> stack{start};
    // The start is not marked as seen beforehand: it enters its own set only when a path leads
    // back to it. With arena including tracking and nothing coming back, arena's set is
    // {tracking}.
    std::set<std::string>& seen = reach[start];
    while (!stack.empty()) {
      const std::string node = stack.back();
      stack.pop_back();
      const auto out = edges.find(node);
      if (out == edges.end()) continue;
      for (const auto& entry : out->second) {
        // Only a folder new to the set is pushed, which ends the walk even when the graph has
        // circles.
        if (seen.insert(entry.first).second) stack.push_back(entry.first);
      }
    }
  }
  std::vector<std::vector<std::string>> circles;
  std::set<std::string> placed;
  for (const std::string& node : nodes) {
    // A folder that does not reach itself is in no circle. CheckIncludes adds no edge from a
    // folder to itself, so one that does reach itself passes through another, and a circle has at
    // least two members.
    if (placed.count(node) != 0 || reach[node].count(node) == 0) continue;
    std::vector<std::string> circle;
    for (const std::string& other : nodes) {
      if (other == node || (reach[node].count(other) != 0 && reach[other].count(node) != 0)) {
        circle.push_back(other);
        placed.insert(other);
      }
    }
    circles.push_back(std::move(circle));
  }
  return circles;
}

}  // namespace

std::optional<FloorTable> ParseFloorTable(std::string_view text, std::string& error) {
  FloorTable table;
  // Starting from 0 makes the first floor line have to be floor 1.
  int last_floor = 0;
  bool outside_seen = false;
  int number = 0;
  for (std::string_view line : Lines(text)) {
    ++number;
    const std::string place = "line " + std::to_string(number) + " of the floor table: ";
    const std::size_t comment = line.find('#');
    // Without a "#", `comment` is npos and the whole line is split. A line such as "2 # nothing"
    // leaves one word and is refused below.
    const std::vector<std::string> words = Words(line.substr(0, comment));
    if (words.empty()) continue;
    if (words.size() < 2) {
      error = place + "a floor or \"outside\" names no folder";
      return std::nullopt;
    }
    // Stays empty on an "outside" line; the loop over the folders chooses the set to fill by it.
    std::optional<int> floor;
    if (words[0] == "outside") {
      if (outside_seen) {
        error = place + "a second \"outside\" line";
        return std::nullopt;
      }
      outside_seen = true;
    } else {
      floor = FloorNumber(words[0]);
      if (!floor) {
        error = place + "\"" + words[0] + "\" is neither a floor number nor \"outside\"";
        return std::nullopt;
      }
      // This refuses gaps and repeats alike, so the folders of one floor must share a line: after
      // "1 base", a line "1 model" fails because 2 is due.
      if (*floor != last_floor + 1) {
        error = place + "floor " + words[0] + " follows floor " + std::to_string(last_floor) +
                "; floors rise by one from 1";
        return std::nullopt;
      }
      last_floor = *floor;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string& folder = words[i];
      // Both sets are searched, so a folder is either on one floor or outside, never both.
      if (table.floor_of.count(folder) != 0 || table.outside.count(folder) != 0) {
        error = place + folder + "/ is named twice";
        return std::nullopt;
      }
      if (floor) {
        table.floor_of.emplace(folder, *floor);
      } else {
        table.outside.insert(folder);
      }
    }
  }
  if (table.floor_of.empty()) {
    error = "the floor table names no floor";
    return std::nullopt;
  }
  return table;
}

std::string FolderOf(std::string_view path) {
  const std::size_t first = path.find('/');
  if (first == std::string_view::npos) return {};
  const std::string_view top = path.substr(0, first);
  const std::string_view rest = path.substr(first + 1);
  // The slash in "ui/" matters: "arena/ui/view.h" gives "arena/ui", but "arena/ui.h" and
  // "arena/uikit/x.h" give "arena".
  if (rest.starts_with("ui/")) return std::string(top) + "/ui";
  return std::string(top);
}

// Lines are matched as text without preprocessing, so an include in an inactive #if branch is
// listed too.
std::vector<QuotedInclude> ParseIncludes(std::string_view file, std::string_view text) {
  std::vector<QuotedInclude> includes;
  int number = 0;
  for (std::string_view line : Lines(text)) {
    ++number;
    std::size_t i = 0;
    auto skip_blanks = [&] {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    };
    skip_blanks();
    // A line commented out with // starts with a slash and is dropped here.
    if (i >= line.size() || line[i] != '#') continue;
    ++i;
    skip_blanks();
    // `i` may equal the line's length after a lone "#"; substr then gives an empty view and does
    // not throw.
    if (line.substr(i, 7) != "include") continue;
    i += 7;
    skip_blanks();
    if (i >= line.size() || line[i] != '"') continue;
    const std::size_t end = line.find('"', i + 1);
    if (end == std::string_view::npos) continue;
    includes.push_back(
        QuotedInclude{std::string(file), number, std::string(line.substr(i + 1, end - i - 1))});
  }
  return includes;
}

std::vector<SourceFile> ScanTree(const fs::path& root) {
  std::vector<SourceFile> files;
  fs::recursive_directory_iterator it(root, fs::directory_options::none);
  for (; it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // is_directory follows links. A link to a folder falls through to the regular-file test and is
    // dropped there, and the iterator does not descend into it.
    if (it->is_directory() && !it->is_symlink()) {
      const bool top = it.depth() == 0;
      if (name.starts_with(".") || (top && name.starts_with("build"))) {
        // Must come before the iterator's next step, which would otherwise enter the folder.
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string extension = path.extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    // generic_string writes forward slashes on all platforms, and FolderOf splits at those.
    const std::string relative = path.lexically_relative(root).generic_string();
    files.push_back(SourceFile{relative, ParseIncludes(relative, ReadFile(path))});
  }
  // The order of directory iteration is unspecified; sorting gives the same refusals in the same
  // order on each run.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

std::vector<std::string> CheckIncludes(const FloorTable& table,
                                       const std::vector<SourceFile>& files) {
  std::vector<std::string> refusals;
  // One graph per floor is enough: a circle across floors needs an upward include, which is
  // refused on its own.
  std::map<int, Edges> same_floor;
  // The table lists outside folders by their top name, so "tests/ui" must be looked up as "tests".
  auto top_of = [](const std::string& folder) { return folder.substr(0, folder.find('/')); };
  for (const SourceFile& file : files) {
    const std::string folder = FolderOf(file.path);
    if (table.outside.count(top_of(folder)) != 0 && !folder.empty()) continue;
    const auto own = table.floor_of.find(folder);
    // Without a floor of its own the file has nothing to be compared with, so it gets one refusal
    // and its includes are passed over.
    if (own == table.floor_of.end()) {
      refusals.push_back(file.path + ": " +
                         (folder.empty() ? std::string("a file at the root of the tree")
                                         : "folder " + folder + "/") +
                         " stands on no floor of the floor table");
      continue;
    }
    for (const QuotedInclude& include : file.includes) {
      const std::string target = FolderOf(include.target);
      if (target.empty()) {
        refusals.push_back(Where(include) + ", which names no folder: write \"<folder>/" +
                           include.target + "\"");
        continue;
      }
      // The match is exact: arena and arena/ui count as two folders and go on to the floor
      // comparison.
      if (target == folder) continue;
      if (table.outside.count(top_of(target)) != 0) {
        refusals.push_back(Where(include) + ": " + top_of(target) +
                           "/ stands on no floor, and code on a floor may not use it");
        continue;
      }
      const auto floor = table.floor_of.find(target);
      if (floor == table.floor_of.end()) {
        refusals.push_back(Where(include) + ": " + target +
                           "/ stands on no floor of the floor table");
        continue;
      }
      if (floor->second > own->second) {
        refusals.push_back(Where(include) + ": " + target + "/ is on floor " +
                           std::to_string(floor->second) + ", above " + folder + "/ on floor " +
                           std::to_string(own->second) +
                           "; a folder includes only its own floor and the floors below");
        continue;
      }
      if (floor->second == own->second) {
        // emplace keeps the first include for a pair of folders, so a circle's text quotes one
        // line per edge however many files repeat it.
        same_floor[own->second][folder].emplace(target, include);
      }
    }
  }
  for (const auto& [floor, edges] : same_floor) {
    for (const std::vector<std::string>& circle : Circles(edges)) {
      std::string text = "on floor " + std::to_string(floor) + ", ";
      for (std::size_t i = 0; i < circle.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == circle.size() ? " and " : ", ") + circle[i] + "/";
      }
      text += " include each other in a circle:";
      const std::set<std::string> members(circle.begin(), circle.end());
      for (const std::string& from : circle) {
        // at() finds each member: a folder in a circle includes another one, so it has an entry in
        // the graph.
        for (const auto& [to, include] : edges.at(from)) {
          if (members.count(to) != 0) text += " " + Where(include) + ";";
        }
      }
      // Each quoted include ends in ";", and a circle has at least one, so this turns the last ";"
      // into the closing full stop.
      text.back() = '.';
      refusals.push_back(text);
    }
  }
  return refusals;
}
