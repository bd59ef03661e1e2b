/*
 * Checks how COutputStateFile keeps a text record of the control box outputs that may still be on,
 * so that a later start can learn what an earlier process left switched on. Open reads what is on
 * disk and reports it in left_on, Mark changes one entry, and closing either keeps the listing or,
 * when nothing is marked, removes the file. StateText supplies the expected text that the tests
 * compare with the file on disk.
 */
#include "stimulus/output_state_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/killed_child.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {


void WriteAll(const fs::path& path, const std::string& text) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a test opens it again.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<BoxOutput> EveryOutput() {
  // Ordered by channel, then kind, because the tests compare vectors element by element; 16
  // channels of 4 kinds give 64 entries.
  std::vector<BoxOutput> all;
  for (int channel = 0; channel < 16; ++channel) {
    for (int kind = 0; kind < 4; ++kind) all.push_back({channel, kind});
  }
  return all;
}

}  // namespace

TEST(OutputStateFile, TheTextListsOneLinePerChannel) {
  // Channels count from 0 here and from 1 in the text, so {0, 2} sets the third digit of channel
  // 01. The two entries for channel 15 go in out of order and come back from ParseState sorted.
  const std::string text = COutputStateFile::StateText({{0, 2}, {15, 3}, {15, 0}});
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 17u);
  EXPECT_EQ(all[0], "Kelvora control box outputs that may be on: sound light electric white-noise");
  EXPECT_EQ(all[1], "channel 01: 0 0 1 0");
  EXPECT_EQ(all[2], "channel 02: 0 0 0 0");
  EXPECT_EQ(all[16], "channel 16: 1 0 0 1");
  std::vector<BoxOutput> parsed;
  ASSERT_TRUE(COutputStateFile::ParseState(text, parsed));
  EXPECT_EQ(parsed, (std::vector<BoxOutput>{{0, 2}, {15, 0}, {15, 3}}));
}

TEST(OutputStateFile, MarksSurviveAProcessThatDiesWithoutClosing) {
  // The child marks through the mapping and is killed: no close, no flush,
  // no destructor. What it marked must be in the file.
  CTempDir dir;
  const fs::path path = dir / "ControlBox.state";
  ASSERT_TRUE(RunThenKill([&] {
    COutputStateFile file;
    if (!file.Open(path).ok) return false;
    file.Mark({1, 2}, true);
    file.Mark({3, 0}, true);
    // On and then off again: {3, 0} must be missing from left_on below, so the later mark has to
    // undo the earlier one.
    file.Mark({3, 0}, false);
    file.Mark({7, 3}, true);
    return true;
  }));

  COutputStateFile again;
  const COutputStateFile::Opened opened = again.Open(path);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_FALSE(opened.damaged);
  EXPECT_EQ(opened.left_on, (std::vector<BoxOutput>{{1, 2}, {7, 3}}));
  // Still listed until marked off, and kept when closed with them.
  again.Close();
  EXPECT_EQ(ReadFile(path), COutputStateFile::StateText({{1, 2}, {7, 3}}));
}

TEST(OutputStateFile, AFileThatIsNotOursCountsAsEveryOutputLeftOn) {
  const std::string good = COutputStateFile::StateText({{4, 1}});
  std::string bad_digit = good;
  // The text ends in a newline, so the character at size() - 2 is the last digit of channel 16.
  bad_digit[bad_digit.size() - 2] = '2';
  std::string bad_line = good;
  // The replacement is as long as the original, so the size stays right and only the label betrays
  // the line.
  bad_line.replace(bad_line.find("channel 05"), 10, "channel 55");
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"cut", good.substr(0, good.size() - 7)},
      {"longer", good + "channel 17: 1 1 1 1\n"},
      {"another header", "x" + good.substr(1)},
      {"a digit that is neither 0 nor 1", bad_digit},
      {"a channel line out of place", bad_line},
      {"text of another program", "[Serial]\nPort=com1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    const fs::path path = dir / "ControlBox.state";
    WriteAll(path, c.text);
    COutputStateFile file;
    const COutputStateFile::Opened opened = file.Open(path);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_TRUE(opened.damaged);
    // Damage is not a failure to open: ok stays true, and as the text cannot tell what was on, all
    // 64 outputs are reported.
    EXPECT_EQ(opened.left_on, EveryOutput());
    EXPECT_EQ(ReadFile(path), COutputStateFile::StateText(EveryOutput())) << "rewritten as ours";
  }
}

TEST(OutputStateFile, ANewFileListsNothingAndGoesWhenNothingIsMarked) {
  CTempDir dir;
  const fs::path path = dir / "ControlBox.state";
  // An empty file is one a start made before anything was switched.
  WriteAll(path, "");
  {
    COutputStateFile file;
    const COutputStateFile::Opened opened = file.Open(path);
    ASSERT_TRUE(opened.ok) << opened.error;
    EXPECT_FALSE(opened.damaged);
    EXPECT_TRUE(opened.left_on.empty());
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // WriteAll made this file with the default mode, so Open has to narrow the permissions of a
    // file that already exists too.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    file.Mark({2, 2}, true);
    EXPECT_EQ(ReadFile(path), COutputStateFile::StateText({{2, 2}}));
    file.Mark({2, 2}, false);
  }
  EXPECT_FALSE(fs::exists(path)) << "nothing may be on: no file is left";
}

TEST(OutputStateFile, APathThatCannotHoldTheFileIsRefusedWithItsReason) {
  CTempDir dir;
  fs::create_directory(dir / "folder");
  // The target does not exist, so an open that followed the link could create it; the last check
  // of the test looks for that.
  fs::create_symlink(dir / "elsewhere", dir / "link");
  for (const char* name : {"folder", "link", "missing/ControlBox.state"}) {
    SCOPED_TRACE(name);
    COutputStateFile file;
    const COutputStateFile::Opened opened = file.Open(dir / name);
    EXPECT_FALSE(opened.ok);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_NE(opened.error.find((dir / name).string()), std::string::npos) << opened.error;
  }
  EXPECT_FALSE(fs::exists(dir / "elsewhere")) << "a link is never followed";
}
