/*
 * Checks how an experiment key moves between a temporary file and a named experiment file, using a
 * new folder for each run. New puts the key into temp.kelvora, SetPath followed by Save moves it
 * to the named file, and Open reads it back from there. The files are read again through CIniFile,
 * so the result doesn't rest on the tested object's own state. The failing cases show that the
 * last good temporary file outlives a New or Save that returns false.
 */
#include "storage/experiment_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/ini_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Returns -99 both when the file is refused and when the key is absent; no test expects that
// number, so either case shows up as a mismatch.
int KeyOf(const fs::path& path) {
  CIniFile ini;
  return ini.SetFile(path) ? ini.GetInt("Experiment", "Key", -99) : -99;
}

TEST(ExperimentFile, NewWritesTheTemporaryFile) {
  CTempDir dir;
  CExperimentFile file(dir.path());
  ASSERT_TRUE(file.New(7));
  EXPECT_EQ(KeyOf(dir / "temp.kelvora"), 7);
  EXPECT_FALSE(file.HasFile());
  ASSERT_TRUE(file.New(8));  // replaces an older one
  EXPECT_EQ(KeyOf(dir / "temp.kelvora"), 8);
  // A finished New leaves nothing under the name it uses for the fresh file.
  EXPECT_FALSE(fs::exists(dir / CExperimentFile::kFreshTempFileName));
}

TEST(ExperimentFile, ANewThatCannotBeWrittenKeepsTheOldTemporaryFile) {
  CTempDir dir;
  CExperimentFile file(dir.path());
  ASSERT_TRUE(file.New(7));
  // The place of the new file is taken by a folder, so it cannot be written.
  fs::create_directories(dir / CExperimentFile::kFreshTempFileName / "inner");
  EXPECT_FALSE(file.New(8));
  EXPECT_EQ(KeyOf(dir / "temp.kelvora"), 7);
}

TEST(ExperimentFile, SaveWritesTheFileThenDropsTheTemporaryOne) {
  CTempDir dir;
  CExperimentFile file(dir.path());
  ASSERT_TRUE(file.New(12));
  file.SetPath(dir / "exp_20240305090503.kelvora");
  ASSERT_TRUE(file.Save(12));
  EXPECT_TRUE(file.HasFile());
  EXPECT_EQ(KeyOf(dir / "exp_20240305090503.kelvora"), 12);
  EXPECT_FALSE(fs::exists(dir / "temp.kelvora"));
}

TEST(ExperimentFile, SaveKeepsOtherSections) {
  CTempDir dir;
  const fs::path path = dir / "old.kelvora";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Save reads it.
  std::ofstream(path) << "[Other]\nValue=1\n[Experiment]\nKey=3\n";
  CExperimentFile file(dir.path(), path);
  ASSERT_TRUE(file.Save(44));
  CIniFile ini;
  ASSERT_TRUE(ini.SetFile(path));
  EXPECT_EQ(ini.GetInt("Other", "Value", 0), 1);
  EXPECT_EQ(ini.GetInt("Experiment", "Key", 0), 44);
}

TEST(ExperimentFile, FailedSaveKeepsTheTemporaryFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  CTempDir dir;
  CExperimentFile file(dir.path());
  ASSERT_TRUE(file.New(5));
  fs::create_directory(dir / "locked");
  // Without the write bit the folder can be entered and listed, but no file can be created in it.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  file.SetPath(dir / "locked" / "exp.kelvora");
  EXPECT_FALSE(file.Save(5));
  EXPECT_FALSE(file.HasFile());
  EXPECT_EQ(KeyOf(dir / "temp.kelvora"), 5);
  // The checks since the folder was locked are EXPECT, not ASSERT, so this line is reached and the
  // rights come back even when one of them fails.
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(ExperimentFile, SaveToAFolderPathFailsAndKeepsTheTemporaryFile) {
  CTempDir dir;
  CExperimentFile file(dir.path());
  ASSERT_TRUE(file.New(5));
  fs::create_directory(dir / "a_folder.kelvora");
  file.SetPath(dir / "a_folder.kelvora");
  EXPECT_FALSE(file.Save(5));
  EXPECT_FALSE(file.HasFile());
  EXPECT_TRUE(fs::exists(dir / "temp.kelvora"));
  // An object that was given no path has nowhere to save to; it shares the folder with the first
  // one, whose temporary file must stay.
  CExperimentFile unnamed(dir.path());
  EXPECT_FALSE(unnamed.Save(5));
  EXPECT_TRUE(fs::exists(dir / "temp.kelvora"));
}

TEST(ExperimentFile, OpenReadsTheKey) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    bool opens;
    int key;
  };
  const Case cases[] = {
      {"only the key", "[Experiment]\nKey=12\n", true, 12},
      {"key missing", "[Experiment]\n", true, 0},
      {"file missing", nullptr, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    const fs::path path = dir / "e.kelvora";
    if (c.content != nullptr) std::ofstream(path) << c.content;
    CExperimentFile file(dir.path(), path);
    EXPECT_EQ(file.Open(), c.opens);
    // A refused file leaves the key at -1, while a file that opens without a key gives 0, so the
    // two can be told apart.
    EXPECT_EQ(file.GetKey(), c.key);
    EXPECT_EQ(file.HasFile(), c.opens);
    // A missing file is refused, and nothing is created in its place.
    EXPECT_EQ(fs::exists(path), c.content != nullptr);
  }
}

}  // namespace
