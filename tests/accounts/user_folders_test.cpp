/*
 * Checks which user names may become folder names, and how a user's folder below the program
 * folder is made and deleted. The fixture starts with an empty Database folder and no template, so
 * a test that needs one creates it first. CreateUserFolders turns the template into the user's own
 * database without its accounts. The delete tests put links in the way and then read the files
 * behind them, to show that the delete did not reach through.
 */
#include "accounts/user_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "storage/database_schema.h"
#include "storage/user_info_table.h"
#include "tests/support/read_file.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

// The limit counts two bytes for a Chinese character, not the three it takes in UTF-8: 12
// characters give 24 and pass, 13 give 26 and fail. ASCII letters count one byte each.
TEST(UserName, MustBeOneSafeFolderNameOfAtMost24Bytes) {
  struct Case {
    const char* name;
    std::string user;
    UserNameCheck expected;
  };
  const Case cases[] = {
      {"ascii", "alice", UserNameCheck::kOk},
      {"chinese", "张三", UserNameCheck::kOk},
      {"24 ascii bytes", std::string(24, 'a'), UserNameCheck::kOk},
      {"25 ascii bytes", std::string(25, 'a'), UserNameCheck::kTooLong},
      {"12 chinese characters are 24 bytes", "一二三四五六七八九十一二", UserNameCheck::kOk},
      {"13 chinese characters", "一二三四五六七八九十一二三", UserNameCheck::kTooLong},
      {"empty", "", UserNameCheck::kNotAFolderName},
      {"dot", ".", UserNameCheck::kNotAFolderName},
      {"dot dot", "..", UserNameCheck::kNotAFolderName},
      {"slash", "a/b", UserNameCheck::kNotAFolderName},
      {"parent path", "../x", UserNameCheck::kNotAFolderName},
      {"backslash", "a\\b", UserNameCheck::kNotAFolderName},
      {"drive colon", "c:", UserNameCheck::kNotAFolderName},
      {"star", "a*", UserNameCheck::kNotAFolderName},
      {"tab", "a\tb", UserNameCheck::kNotAFolderName},
      {"nul", std::string("a\0b", 3), UserNameCheck::kNotAFolderName},
      {"dots inside are fine", "a.b", UserNameCheck::kOk},
      {"one blank", " ", UserNameCheck::kNotAFolderName},
      {"blanks", "   ", UserNameCheck::kNotAFolderName},
      {"no-break space", "\xC2\xA0", UserNameCheck::kNotAFolderName},
      {"full-width blanks", "\xE3\x80\x80 \xE3\x80\x80", UserNameCheck::kNotAFolderName},
      {"blanks around a name are fine", " a b ", UserNameCheck::kOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckUserName(c.user), c.expected);
  }
}

struct UserFolders : testing::Test {
  UserFolders() {
    program = dir.path() / "prog";
    fs::create_directories(DatabaseFolderPath(program));
  }
  CTempDir dir;
  // A separate tree for link targets, so that following a link would leave the program folder.
  CTempDir outside;
  fs::path program;
  CRecordingErrorSink sink;
};

TEST_F(UserFolders, WithoutATemplateNothingIsMade) {
  EXPECT_EQ(CreateUserFolders(program, "alice", sink), UserFoldersResult::kTemplateMissing);
  // A missing template is told by the result alone: no folder is left half made and the sink stays
  // empty.
  EXPECT_FALSE(fs::exists(UserFolderPath(program, "alice")));
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(UserFolders, MakesTheFoldersAndCopiesTheTemplateWithoutItsAccounts) {
  ASSERT_TRUE(CreateTemplateDatabase(TemplateDatabasePath(program), sink));
  {
    // bob gives the template an account that the copy must not carry. The scope destroys the table
    // object before the template is copied.
    CUserInfoTable accounts(TemplateDatabasePath(program), sink);
    ASSERT_TRUE(accounts.AddUser("bob", "secret"));
  }
  const fs::path folder = UserFolderPath(program, "alice");
  fs::create_directories(folder);
  WriteFile(folder / "temp.mdb", "kept");  // an existing file is never replaced

  // The user folder exists already and that is no failure: the missing parts are added to it.
  EXPECT_EQ(CreateUserFolders(program, "alice", sink), UserFoldersResult::kReady);
  EXPECT_TRUE(fs::is_directory(folder / "Video"));
  EXPECT_EQ(UserDatabasePath(program, "alice"), folder / "alice.mdb");
  ASSERT_TRUE(fs::exists(folder / "alice.mdb"));
  EXPECT_EQ(ReadFile(folder / "temp.mdb"), "kept");
  CUserInfoTable copy(folder / "alice.mdb", sink);
  EXPECT_TRUE(copy.LoadUsers().empty()) << "no account travels with the copy";
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(UserFolders, DeletingAUserRemovesItsFolderOnlyAndFollowsNoLink) {
  const fs::path alice = UserFolderPath(program, "alice");
  const fs::path bob = UserFolderPath(program, "bob");
  fs::create_directories(alice / "Video" / "2026");
  fs::create_directories(bob);
  WriteFile(alice / "alice.mdb", "a");
  WriteFile(alice / "Video" / "2026" / "x.avi", "v");
  WriteFile(bob / "bob.mdb", "b");
  WriteFile(outside.path() / "keep.txt", "k");
  fs::create_directory_symlink(bob, alice / "link-to-bob");
  fs::create_directory_symlink(outside.path(), alice / "Video" / "link-outside");
  fs::create_symlink(outside.path() / "keep.txt", alice / "file-link");

  EXPECT_TRUE(DeleteUserFolder(program, "alice"));
  // symlink_status does not follow links, so a link left in the folder's place would still count
  // as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(alice)));
  EXPECT_EQ(ReadFile(bob / "bob.mdb"), "b");
  EXPECT_EQ(ReadFile(outside.path() / "keep.txt"), "k");
}

TEST_F(UserFolders, AUserFolderThatIsALinkLosesTheLinkOnly) {
  WriteFile(outside.path() / "keep.txt", "k");
  fs::create_directory_symlink(outside.path(), UserFolderPath(program, "carol"));
  EXPECT_TRUE(DeleteUserFolder(program, "carol"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(UserFolderPath(program, "carol"))));
  EXPECT_EQ(ReadFile(outside.path() / "keep.txt"), "k");
}

TEST_F(UserFolders, AnUnsafeNameDeletesNothing) {
  WriteFile(DatabaseFolderPath(program) / "x", "x");
  // "." and "" would resolve to the Database folder itself and ".." to the program folder, so a
  // name that got through would take other users' data along.
  for (const char* name : {"..", ".", "", "../prog", "a/../.."}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(DeleteUserFolder(program, name));
  }
  EXPECT_TRUE(fs::exists(DatabaseFolderPath(program) / "x"));
}

TEST_F(UserFolders, DeleteDirectoryTreeFailsOnAFolderItCannotList) {
  // A missing root is a failure, not an already finished delete.
  EXPECT_FALSE(DeleteDirectoryTree(dir.path() / "missing"));
}

}  // namespace
