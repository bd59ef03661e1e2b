// The help beside the built and the installed program, and what
// cmake --install puts under its prefix: the program, the help, the icons
// and the desktop's menu entry.

#include <gtest/gtest.h>

#include <QImage>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/main_frame.h"
#include "base/path_names.h"
#include "tests/support/read_file.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The prefixes the build is installed into, once per test program: a plain
// one, and one whose path needs quoting in the menu entry's Exec key.
struct Prefix {
  const char* name;
  fs::path path;
};

// The installs run on the first call, inside the initialiser of a static, so later calls from any
// test get the same list without installing again. The temporary folder is declared before the
// list and lives as long as the test program, so the paths stay usable in every test.
const std::vector<Prefix>& InstalledPrefixes() {
  static CTempDir folder;
  static const std::vector<Prefix> prefixes = [] {
    // The second path holds a blank, an apostrophe and Chinese characters, so it tries the shell
    // quoting of the install command as well as the quoting in the menu entry.
    const std::vector<Prefix> all = {{"plain", folder.path() / "opt" / "kelvora"},
                                     {"blank, quote and Chinese", folder.path() / "Lab's 实验室" / "kelvora"}};
    for (const Prefix& prefix : all) {
      const CommandResult install = RunCommand(ShellQuoted(KELVORA_CMAKE_COMMAND) + " --install " +
                                        ShellQuoted(KELVORA_BUILD_DIR) + " --prefix " +
                                        ShellQuoted(prefix.path.string()));
      // An ASSERT cannot stand here, since it returns without a value and the lambda returns the
      // list. A failed install is reported once, and the tests then fail on whatever is absent
      // under that prefix.
      EXPECT_EQ(install.status, 0) << prefix.name << "\n" << install.output;
    }
    return all;
  }();
  return prefixes;
}

// The folders that hold the program and its help.
struct ProgramFolder {
  std::string name;
  fs::path path;
};

// The first call may run the installs through InstalledPrefixes. The built folder comes first, so
// the help tests put the same demands on the build tree and on both prefixes.
std::vector<ProgramFolder> ProgramFolders() {
  std::vector<ProgramFolder> folders = {{"built", ExecutableFolder()}};
  for (const Prefix& prefix : InstalledPrefixes())
    folders.push_back({std::string("installed, ") + prefix.name, prefix.path / "lib" / "kelvora"});
  return folders;
}

// The values of every attribute `name="..."` of a page.
std::vector<std::string> AttributeValues(const std::string& page, const std::string& name) {
  std::vector<std::string> values;
  const std::string head = name + "=\"";
  // For `<a href="x.html">` and the name href, the match is at 3 after a blank, the value starts
  // at 9, the closing quote is at 15, and the search goes on at 16. Only double-quoted values with
  // no blank around the equals sign are found.
  for (std::size_t at = page.find(head); at != std::string::npos; at = page.find(head, at)) {
    // Only the whole attribute name: "src" must not match "data-src".
    const bool whole = at > 0 && std::isspace(static_cast<unsigned char>(page[at - 1])) != 0;
    at += head.size();
    const std::size_t end = page.find('"', at);
    // An unclosed quote ends the scan; the values found before it are kept.
    if (end == std::string::npos) break;
    if (whole) values.push_back(page.substr(at, end - at));
    at = end + 1;
  }
  return values;
}

// The local targets of a page's links and pictures: "page.html#part" gives
// ("page.html", "part").
struct Target {
  // Empty for a link within the page itself: "#part" gives ("", "part").
  std::string file;
  std::string fragment;
};

std::vector<Target> LocalTargets(const std::string& page) {
  std::vector<Target> targets;
  for (const char* attribute : {"href", "src"}) {
    for (const std::string& value : AttributeValues(page, attribute)) {
      // A colon anywhere in the value counts as a scheme, so local file names in the help must not
      // contain one, or they go unchecked.
      if (value.find(':') != std::string::npos) continue;  // another scheme
      const std::size_t hash = value.find('#');
      // Without a hash, substr(0, npos) takes the whole value as the file. The fragment needs its
      // own case, because npos + 1 wraps to 0 and would repeat the whole value.
      targets.push_back({value.substr(0, hash), hash == std::string::npos ? "" : value.substr(hash + 1)});
    }
  }
  return targets;
}

// The text of the page's first <h1>.
std::string Heading(const std::string& page) {
  // A failed find hands npos on through the next steps, so the last line needs to test only
  // `close`. In `<h1 id="a">Tools</h1>` the tag ends at 10 and the closing tag starts at 16, which
  // leaves the 5 characters of "Tools". Tags inside the heading stay in the result.
  const std::size_t open = page.find("<h1");
  const std::size_t text = open == std::string::npos ? open : page.find('>', open);
  const std::size_t close = text == std::string::npos ? text : page.find("</h1>", text);
  return close == std::string::npos ? std::string() : page.substr(text + 1, close - text - 1);
}

TEST(Help, EveryTabAndTheToolsHaveAPageLinkedFromTheFirstPage) {
  for (const ProgramFolder& folder : ProgramFolders()) {
    SCOPED_TRACE(folder.name);
    EXPECT_TRUE(fs::is_regular_file(folder.path / "kelvora"));
    const fs::path first = folder.path / CMainFrame::kHelpFileName;
    ASSERT_TRUE(fs::is_regular_file(first));
    std::map<std::string, fs::path> pages_by_heading;
    for (const Target& target : LocalTargets(ReadFile(first))) {
      // A link within the page has an empty file, which leaves the folder itself; that has no
      // .html extension and drops out in the next line.
      const fs::path page = first.parent_path() / target.file;
      if (page.extension() == ".html" && fs::is_regular_file(page))
        pages_by_heading[Heading(ReadFile(page))] = page;
    }
    std::vector<std::string> headings;
    // The expected headings come from the frame's own tab titles, so renaming a tab also means
    // renaming the heading of its help page.
    for (int page = 0; page < kPageCount; ++page) headings.push_back(CMainFrame::TabTitle(page));
    headings.push_back("工具和设置");
    for (const std::string& heading : headings)
      EXPECT_EQ(pages_by_heading.count(heading), 1u) << "no page headed " << heading;
  }
}

TEST(Help, EveryLinkAndPictureOfEveryPageIsThere) {
  for (const ProgramFolder& folder : ProgramFolders()) {
    SCOPED_TRACE(folder.name);
    std::vector<fs::path> pages = {folder.path / CMainFrame::kHelpFileName};
    for (const auto& entry : fs::directory_iterator(folder.path / "user-help")) {
      if (entry.path().extension() == ".html") pages.push_back(entry.path());
    }
    // The first page and at least six from the folder; without this, a nearly empty help would
    // pass for want of links to check.
    ASSERT_GT(pages.size(), 6u);
    int pictures = 0;
    for (const fs::path& page : pages) {
      SCOPED_TRACE(page.filename().string());
      const std::string text = ReadFile(page);
      for (const Target& target : LocalTargets(text)) {
        // A target without a file name points into the page that holds it.
        const fs::path file = target.file.empty() ? page : page.parent_path() / target.file;
        if (!fs::is_regular_file(file)) {
          ADD_FAILURE() << "missing: " << target.file;
          continue;
        }
        if (file.extension() == ".png") {
          ++pictures;
          // Loading the picture proves that it can be decoded, not merely that a file has its
          // name.
          EXPECT_FALSE(QImage(QString::fromStdString(file.string())).isNull()) << target.file;
        }
        if (!target.fragment.empty()) {
          EXPECT_NE(ReadFile(file).find("id=\"" + target.fragment + "\""), std::string::npos)
              << target.file << "#" << target.fragment;
        }
      }
    }
    EXPECT_GT(pictures, 10);
  }
}

// A desktop entry's keys of group [Desktop Entry], values as written.
std::map<std::string, std::string> EntryKeys(const fs::path& path) {
  std::map<std::string, std::string> keys;
  std::istringstream lines(ReadFile(path));
  std::string line;
  bool in_group = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      // Keys of other groups are left out, so a key repeated there cannot replace the one of the
      // main group.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    // The first equals sign splits the line, so a value may contain more of them: "Exec=a=b" gives
    // "a=b".
    const std::size_t equals = line.find('=');
    if (in_group && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

// The program an Exec value names: the string value's escapes undone, then
// the first argument taken, quoted or up to the first blank.
std::string ExecProgram(const std::string& value) {
  // Two layers of escapes are undone in turn, first those of string values, then those inside a
  // quoted argument. A dollar sign written after two backslashes has one backslash left after the
  // first pass and none after the second.
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else {
      text += value[i];
    }
  }
  // An unquoted value ends at the first blank, or is taken whole when it has none; an empty one
  // gives an empty program.
  if (text.empty() || text.front() != '"') return text.substr(0, text.find(' '));
  std::string program;
  for (std::size_t i = 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    program += text[i];
  }
  return program;
}

TEST(Install, PutsTheProgramItsHelpTheIconsAndTheMenuEntryUnderThePrefix) {
  for (const Prefix& prefix : InstalledPrefixes()) {
    SCOPED_TRACE(prefix.name);
    const fs::path lib = prefix.path / "lib" / "kelvora";
    const fs::path program = prefix.path / "bin" / "kelvora";
    for (const char* file : {"kelvora", "Kelvora.mdb", CMainFrame::kHelpFileName})
      EXPECT_TRUE(fs::is_regular_file(lib / file)) << file;
    // is_symlink looks at the entry itself, so a copy of the program in bin fails here, while
    // equivalent below follows the link to its target.
    ASSERT_TRUE(fs::is_symlink(program));
    EXPECT_TRUE(fs::equivalent(program, lib / "kelvora"));

    const fs::path entry = prefix.path / "share" / "applications" / "kelvora.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    const std::map<std::string, std::string> keys = EntryKeys(entry);
    // A missing key makes at() throw, which googletest reports as a failure of this test.
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Kelvora 条件性恐惧实验系统");
    EXPECT_EQ(keys.at("Icon"), "kelvora");
    EXPECT_EQ(keys.at("Categories"), "Education;Science;");
    EXPECT_EQ(ExecProgram(keys.at("Exec")), program.string()) << keys.at("Exec");

    const fs::path icons = prefix.path / "share" / "icons" / "hicolor";
    EXPECT_TRUE(fs::is_regular_file(icons / "scalable" / "apps" / "kelvora.svg"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      SCOPED_TRACE(size);
      const std::string folder = std::to_string(size) + "x" + std::to_string(size);
      const QImage icon(QString::fromStdString((icons / folder / "apps" / "kelvora.png").string()));
      // The size and pixels below mean something only for a picture that loaded, so a null one
      // stops the test.
      ASSERT_FALSE(icon.isNull());
      EXPECT_EQ(icon.size(), QSize(size, size));
      // The picture is drawn: its middle is opaque, its corner transparent.
      EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
      EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    }
  }
}

TEST(Install, TheMenuEntryPassesDesktopFileValidate) {
  if (RunCommand("command -v desktop-file-validate").status != 0)
    GTEST_SKIP() << "desktop-file-validate is missing (scripts/install-deps installs desktop-file-utils)";
  for (const Prefix& prefix : InstalledPrefixes()) {
    SCOPED_TRACE(prefix.name);
    const fs::path entry = prefix.path / "share" / "applications" / "kelvora.desktop";
    const CommandResult check = RunCommand("desktop-file-validate " + ShellQuoted(entry.string()));
    EXPECT_EQ(check.status, 0) << check.output;
    // Hints are advice (with its two main categories the menu may list the
    // program under both, which is meant); errors and warnings are faults.
    EXPECT_EQ(check.output.find("error:"), std::string::npos) << check.output << ReadFile(entry);
    // The text is searched besides the exit status, so that a warning fails the test even if the
    // validator ends with 0.
    EXPECT_EQ(check.output.find("warning:"), std::string::npos) << check.output << ReadFile(entry);
  }
}

}  // namespace
