// The program folder: where it is, how a fresh one sets itself up, and that
// the accounts and experiments in it outlive every rebuild of the template.

#include "accounts/program_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "accounts/user_accounts.h"
#include "accounts/user_folders.h"
#include "base/path_names.h"
#include "storage/database_schema.h"
#include "tests/support/read_file.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Returns the permission bits alone: the mask drops the file type, so a folder compares equal to
// 0700. info starts zeroed, and a failed stat marks the test as failed but does not stop it.
mode_t Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Runs the build's own template generator, as a rebuild does.
void BuildTemplate(const fs::path& output) {
  // A failed ASSERT leaves this helper but not the calling test, which then runs on without a
  // template.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The tool's path is given twice, as the file to run and as its argv[0]. The cast gives the
    // variadic call a real null pointer to end its list.
    execl(KELVORA_TEMPLATE_TOOL, KELVORA_TEMPLATE_TOOL, output.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit ends the child without running the exit handlers or
    // flushing the buffers it copied from the test process, and 127 makes the status check below
    // fail.
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Restores one environment variable when the test ends.
class CEnvironment {
 public:
  explicit CEnvironment(const char* name) : name_(name) {
    // Copied at once, because a later setenv may invalidate the pointer getenv returned.
    if (const char* value = std::getenv(name)) saved_ = value;
  }
  // A variable that was unset is removed again instead of being set to an empty text, which other
  // code could tell apart.
  ~CEnvironment() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }
  void Set(const char* value) {
    if (value) setenv(name_, value, 1);
    else unsetenv(name_);
  }

 private:
  // Not copied: the name must outlive the guard, as a string literal does.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(ProgramFolder, IsTheUsersDataFolderAndNeverTheBuild) {
  // The guards save the real values before the first Set and put them back when the test's scope
  // ends.
  CEnvironment kelvora_home("KELVORA_HOME"), xdg("XDG_DATA_HOME"), home("HOME");
  struct Case {
    const char* name;
    const char *kelvora_home, *xdg, *home;
    const char* expected;
  };
  const Case cases[] = {
      {"KELVORA_HOME first", "/srv/lab", "/data", "/home/ann", "/srv/lab"},
      {"then XDG_DATA_HOME", nullptr, "/data", "/home/ann", "/data/kelvora"},
      {"an empty KELVORA_HOME counts as unset", "", "/data", "/home/ann", "/data/kelvora"},
      {"a relative XDG_DATA_HOME is ignored", nullptr, "rel/data", "/home/ann",
       "/home/ann/.local/share/kelvora"},
      {"then the home folder", nullptr, nullptr, "/home/ann", "/home/ann/.local/share/kelvora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are set in each case, null included, so nothing carries over from the case before.
    kelvora_home.Set(c.kelvora_home);
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(ProgramFolder(), fs::path(c.expected));
  }
  kelvora_home.Set(nullptr);
  xdg.Set(nullptr);
  home.Set(nullptr);
  // With all three unset the path depends on the machine, so the test checks properties instead of
  // a fixed text.
  EXPECT_TRUE(ProgramFolder().is_absolute());
  EXPECT_NE(ProgramFolder(), ExecutableFolder()) << "without HOME, the account's home is used";
}

TEST(ProgramFolder, AFreshFolderIsCreatedWithACopyOfTheTemplate) {
  CTempDir dir;
  const fs::path beside_program = dir / "bin";
  fs::create_directory(beside_program);
  BuildTemplate(beside_program / "Kelvora.mdb");
  // Neither data nor kelvora exists yet: the set-up has to make both levels, and the modes of both
  // are checked below.
  const fs::path program = dir / "data" / "kelvora";

  const ProgramFolderSetUp setup = SetUpProgramFolder(program, beside_program / "Kelvora.mdb");
  ASSERT_EQ(setup.result, ProgramFolderSetUp::Result::kReady) << setup.message;
  EXPECT_EQ(Mode(dir / "data"), 0700u);
  EXPECT_EQ(Mode(program), 0700u);
  EXPECT_EQ(Mode(program / "Kelvora.mdb"), 0600u);
  EXPECT_EQ(ReadFile(program / "Kelvora.mdb"), ReadFile(beside_program / "Kelvora.mdb"));
  // Only the database: no leftovers of the copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(program), fs::directory_iterator()), 1);
  EXPECT_FALSE(setup.accounts_started_anew) << "a first start loses nothing";
}

TEST(ProgramFolder, AFolderInUseThatLostItsAccountsGetsTheTemplateAndSaysSo) {
  CTempDir dir;
  const fs::path beside_program = dir / "bin";
  fs::create_directory(beside_program);
  BuildTemplate(beside_program / "Kelvora.mdb");
  struct Case {
    const char* name;
    const char* left;  // what the folder still holds
    bool told;
  };
  const Case cases[] = {
      {"user folders", "Database", true},
      {"settings", "config.ini", true},
      {"an empty folder made by hand", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = dir / c.name;
    fs::create_directory(program);
    // The null check comes first because building a std::string from null is undefined.
    if (c.left != nullptr && std::string(c.left) == "Database") {
      fs::create_directories(program / "Database" / "alice");
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // set-up runs.
      std::ofstream(program / "Database" / "alice" / "alice.mdb") << "kept";
    } else if (c.left != nullptr) {
      std::ofstream(program / c.left) << "[Serial]\n";
    }
    const ProgramFolderSetUp setup = SetUpProgramFolder(program, beside_program / "Kelvora.mdb");
    ASSERT_EQ(setup.result, ProgramFolderSetUp::Result::kReady) << setup.message;
    // The flag depends on what else the folder held: leftovers without Kelvora.mdb mean lost
    // accounts, while an empty folder counts as a first start.
    EXPECT_EQ(setup.accounts_started_anew, c.told);
    EXPECT_EQ(ReadFile(program / "Kelvora.mdb"), ReadFile(beside_program / "Kelvora.mdb"));
    if (c.left != nullptr && std::string(c.left) == "Database") {
      EXPECT_EQ(ReadFile(program / "Database" / "alice" / "alice.mdb"), "kept");
    }
    // The next start finds the accounts database and says nothing.
    EXPECT_FALSE(SetUpProgramFolder(program, beside_program / "Kelvora.mdb").accounts_started_anew);
  }
}

TEST(ProgramFolder, AccountsAndExperimentsOutliveARebuildOfTheTemplate) {
  CTempDir dir;
  const fs::path beside_program = dir / "bin";
  fs::create_directory(beside_program);
  BuildTemplate(beside_program / "Kelvora.mdb");
  const fs::path program = dir / "home";
  ASSERT_EQ(SetUpProgramFolder(program, beside_program / "Kelvora.mdb").result,
            ProgramFolderSetUp::Result::kReady);

  CScriptedPrompt prompt;
  CRecordingErrorSink sink;
  {
    // The inner scope destroys this object before the template is rebuilt, so the one made later
    // has to read the accounts from disk.
    CUserAccounts accounts(program, prompt, sink, 1000);
    ASSERT_TRUE(accounts.CheckRegistration("alice", "secret", "secret"));
    ASSERT_TRUE(accounts.Register("alice", "secret"));
  }
  const fs::path experiment = UserFolderPath(program, "alice") / "Exp_20260101.kelvora";
  std::ofstream(experiment) << "[Experiment]\nKey=7\n";
  // Taken after registration and compared after the restart and the login, so a change made by
  // either would show.
  const std::string user_database = ReadFile(UserDatabasePath(program, "alice"));

  // The build writes a new template (the generator replaces its output),
  // and the program starts again.
  BuildTemplate(beside_program / "Kelvora.mdb");
  ASSERT_EQ(SetUpProgramFolder(program, beside_program / "Kelvora.mdb").result,
            ProgramFolderSetUp::Result::kReady);

  CUserAccounts accounts(program, prompt, sink, 1000);
  ASSERT_EQ(accounts.Accounts().size(), 1u);
  EXPECT_TRUE(accounts.Login(std::string("alice"), "secret")) << testing::PrintToString(sink.texts);
  EXPECT_EQ(accounts.Path(), UserDatabasePath(program, "alice"));
  EXPECT_EQ(ReadFile(UserDatabasePath(program, "alice")), user_database);
  EXPECT_EQ(ReadFile(experiment), "[Experiment]\nKey=7\n");
  EXPECT_TRUE(sink.texts.empty()) << testing::PrintToString(sink.texts);
}

TEST(ProgramFolder, NoTemplateAnywhereAndFoldersThatCannotBeMade) {
  CTempDir dir;
  // Neither the folder nor the build has a database: the caller says
  // "Kelvora.mdb不存在!".
  const ProgramFolderSetUp missing = SetUpProgramFolder(dir / "empty", dir / "bin" / "Kelvora.mdb");
  EXPECT_EQ(missing.result, ProgramFolderSetUp::Result::kNoDatabase);
  // The folder is made even though there is no template to fill it.
  EXPECT_TRUE(fs::is_directory(dir / "empty"));

  // A folder that already holds the database needs no template.
  fs::create_directory(dir / "ready");
  std::ofstream(dir / "ready" / "Kelvora.mdb") << "accounts";
  // The template path is the same missing one, and the text is no real database: the file's
  // presence is enough for kReady.
  EXPECT_EQ(SetUpProgramFolder(dir / "ready", dir / "bin" / "Kelvora.mdb").result,
            ProgramFolderSetUp::Result::kReady);
  EXPECT_EQ(ReadFile(dir / "ready" / "Kelvora.mdb"), "accounts");

  // A file where a folder should be: the message names the place and the
  // system's reason.
  std::ofstream(dir / "a-file") << "x";
  // t.mdb is missing too, yet the result is kFailed and not kNoDatabase: the failure to make the
  // folder takes precedence.
  const ProgramFolderSetUp blocked = SetUpProgramFolder(dir / "a-file" / "kelvora", dir / "t.mdb");
  EXPECT_EQ(blocked.result, ProgramFolderSetUp::Result::kFailed);
  EXPECT_NE(blocked.message.find((dir / "a-file" / "kelvora").string()), std::string::npos);
  EXPECT_NE(blocked.message.find("Not a directory"), std::string::npos) << blocked.message;
  // An empty text means the folder can be written; otherwise the text tells the failure.
  EXPECT_NE(FolderWriteFailure(dir / "a-file"), "");
  EXPECT_EQ(FolderWriteFailure(dir / "ready"), "");
}

}  // namespace

namespace {

TEST(LeftoverTempFiles, OnlyOurOwnNamesGo) {
  CTempDir dir;
  const std::vector<std::string> ours = {
      ".save-1234-0-98765.tmp", ".Exp_20260101.kelvora.Ab12Cd", ".config.ini.zZ9yY8",
      ".alice.mdb.000aaa", ".temp.kelvora.new",
  };
  // Near misses among them: a letter where a number belongs, the ending of another kind of file
  // (.txt), a suffix of five characters instead of six, no leading dot.
  const std::vector<std::string> theirs = {
      "temp.kelvora", "Exp_20260101.kelvora", "config.ini", "alice.mdb",
      ".save-x-0-1.tmp", ".notes.txt.Ab12Cd", ".Exp.kelvora.short", ".hidden", "save-1-2-3.tmp",
  };
  for (const auto& name : ours) std::ofstream(dir / name) << "x";
  for (const auto& name : theirs) std::ofstream(dir / name) << "x";
  fs::create_directory(dir / ".save-1-2-3.tmp");  // a folder of that name stays
  fs::create_symlink(dir / "config.ini", dir / ".link.ini.ABCDEF");  // and so does a link
  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / ".save-1-2-3.tmp") << "x";  // only the folder itself is cleaned

  // The count covers the 5 files removed and leaves out the folder, the link and the file in sub.
  EXPECT_EQ(RemoveLeftoverTempFiles(dir.path()), static_cast<int>(ours.size()));
  for (const auto& name : ours) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : theirs) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / ".save-1-2-3.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".link.ini.ABCDEF"));
  EXPECT_TRUE(fs::exists(dir / "sub" / ".save-1-2-3.tmp"));
  EXPECT_EQ(RemoveLeftoverTempFiles(dir / "missing"), 0);
}

}  // namespace
