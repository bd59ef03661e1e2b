// The login dialog: refusals, registration, login (a legacy plain password
// included) and deletion, with a scripted prompt.

#include "accounts/ui/log_up_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <map>

#include "accounts/user_folders.h"
#include "storage/database_schema.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/support/temp_dir.h"
#include "widgets/list_box_ex.h"

namespace fs = std::filesystem;

namespace {

// Goes to the dialog as the cost of its password hash and comes back in the stored text: the
// legacy password test expects "$pbkdf2-sha256$1000$", so the two numbers change together.
constexpr int kFastHash = 1000;

// Finds the button by its object name. The ASSERT leaves only this helper when there is none, so
// the calling test records the failure and goes on.
void Click(QWidget& dialog, const char* name) {
  auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// Replaces whatever the field held, so a second call in one test does not append to the first.
void Type(QWidget& dialog, const char* name, const std::string& text) {
  auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(QString::fromStdString(text));
}

// Gives each test its own program folder with a template database that has no accounts yet. Member
// order matters: installer is built from prompt, so it is declared after it and destroyed before
// it, and dir comes first so that the folder outlasts the rest.
struct Login : testing::Test {
  Login() : installer(prompt) {
    program = dir.path();
    // ASSERT macros cannot be used in a constructor, so a failure here is recorded and the test
    // body still runs.
    EXPECT_TRUE(CreateTemplateDatabase(TemplateDatabasePath(program), sink));
  }

  std::unique_ptr<CLogUpDlg> Open() {
    return std::make_unique<CLogUpDlg>(program, nullptr, kFastHash);
  }

  // Registers through the dialog's button and the registration dialog.
  void Register(CLogUpDlg& dialog, const std::string& name, const std::string& password,
                const std::string& confirmation) {
    // The script is queued before the click, because the click is what opens the registration
    // dialog that the script then fills in.
    prompt.dialog_scripts.push_back([=](QDialog& reg) {
      Type(reg, "name", name);
      Type(reg, "password", password);
      Type(reg, "confirmation", confirmation);
      Click(reg, "ok");
      // A refused registration leaves the dialog unaccepted, so cancel ends it and the next
      // Register call starts from a closed one. After a success cancel must not be clicked.
      if (reg.result() != QDialog::Accepted) Click(reg, "cancel");
    });
    Click(dialog, "register");
  }

  // Returns the texts gathered since the last call and empties the log, so each expectation sees
  // only what its own step caused. A test that also checks a caption has to read prompt.log before
  // calling this.
  std::vector<std::string> Messages() {
    auto texts = prompt.MessageTexts();
    prompt.log.clear();
    return texts;
  }

  // Reads the rows through a new connection on each call, so it shows what the template holds
  // rather than what the dialog remembers. Entries look like "bob=..." and come in rowid order.
  std::vector<std::string> StoredPasswords() {
    CUserInfoTable table(TemplateDatabasePath(program), sink);
    std::vector<std::string> values;
    for (const auto& r : table.LoadUsers()) values.push_back(r.user_name + "=" + r.password);
    return values;
  }

  CTempDir dir;
  fs::path program;
  CRecordingErrorSink sink;
  CScriptedUiPrompt prompt;
  CPromptInstaller installer;
};

TEST_F(Login, WithNoAccountsOnlyRegistrationIsPossible) {
  auto dialog = Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("用户登录"));
  EXPECT_EQ(dialog->UserList()->GetCount(), 0);
  EXPECT_FALSE(dialog->PasswordEdit()->isEnabled());
  Click(*dialog, "login");
  EXPECT_EQ(Messages(), std::vector<std::string>{"请选择用户名"});
  Click(*dialog, "delete");
  EXPECT_EQ(Messages(), std::vector<std::string>{"请选择用户名"});
  // Rejected is also the result of a dialog that was never closed, so this says only that neither
  // click accepted it.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(Login, RegistrationRefusesInTheOrderOfItsChecks) {
  auto dialog = Open();
  Register(*dialog, "alice", "pw1", "pw1");
  // The account has to exist before the cases run, since the first of them depends on the name
  // being taken.
  ASSERT_TRUE(Messages().empty());
  struct Case {
    const char* name;
    std::string user, password, confirmation, text;
  };
  // The first case breaks three rules at once (name taken, password equal to the name,
  // confirmation different) and must report only the taken name, which fixes that check as the
  // first. "pw" against "pW" shows that case counts. The last two probe a limit of 24 bytes: 25
  // letters are one byte over, and 13 Chinese characters take 39 bytes in UTF-8 although they are
  // few as characters.
  const Case cases[] = {
      {"a taken name, even with the name as password", "alice", "alice", "x", "该用户名已被注册"},
      {"password equal to the name", "bob", "bob", "bob", "用户名与密码内容不能相同"},
      {"confirmation differs", "bob", "pw", "pW", "两次输入的密码不一致"},
      {"a path in the name", "../evil", "pw", "pw", kUserNameNotAFolderText},
      {"an empty name", "", "pw", "pw", kUserNameNotAFolderText},
      {"a name of one blank", " ", "pw", "pw", kUserNameNotAFolderText},
      {"25 bytes", std::string(25, 'n'), "pw", "pw", kUserNameTooLongText},
      {"13 chinese characters", "一二三四五六七八九十一二三", "pw", "pw", kUserNameTooLongText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Register(*dialog, c.user, c.password, c.confirmation);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.text});
  }
  // The one entry is alice, so no refused case left a row or a list entry behind.
  EXPECT_EQ(dialog->UserList()->GetCount(), 1);
  EXPECT_EQ(StoredPasswords().size(), 1u);
  EXPECT_FALSE(fs::exists(DatabaseFolderPath(program) / "evil"));
  EXPECT_FALSE(fs::exists(program.parent_path() / "evil"));
}

TEST_F(Login, RegistrationMakesTheFoldersAndSelectsTheFirstUser) {
  auto dialog = Open();
  // bob is registered before alice so that registration order and alphabetical order differ: index
  // 0 must be bob.
  Register(*dialog, "bob", "pw-b", "pw-b");
  Register(*dialog, "alice", "pw-a", "pw-a");
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(prompt.AllAnswersUsed());
  ASSERT_EQ(dialog->UserList()->GetCount(), 2);
  EXPECT_EQ(dialog->UserList()->GetCurSel(), 0);
  EXPECT_EQ(dialog->UserList()->GetText(0), QStringLiteral("bob"));
  EXPECT_TRUE(dialog->PasswordEdit()->isEnabled());
  dialog->show();
  // Leaves a picture of the dialog in the build folder, which must be writable for the test to
  // pass.
  EXPECT_TRUE(dialog->grab().save(QStringLiteral(KELVORA_BUILD_DIR "/login_dialog.png")));
  const fs::path folder = UserFolderPath(program, "alice");
  EXPECT_TRUE(fs::is_directory(folder / "Video"));
  EXPECT_TRUE(fs::exists(folder / "alice.mdb"));
  EXPECT_TRUE(fs::exists(folder / "temp.mdb"));
  // Neither user name contains "pw-", so searching the whole "name=value" entry can only hit a
  // password kept in clear. The second check ties the hash prefix to the start of the value
  // through the "=".
  for (const auto& stored : StoredPasswords()) {
    EXPECT_EQ(stored.find("pw-"), std::string::npos) << "no password in clear: " << stored;
    EXPECT_NE(stored.find("=$pbkdf2-sha256$"), std::string::npos) << stored;
  }
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(Login, WithoutTheTemplateTheListStaysEmptyAndRegistrationFails) {
  // The fixture has already made the template, so it is removed before the dialog opens and tries
  // to read it.
  fs::remove(TemplateDatabasePath(program));
  auto dialog = Open();
  const auto opening = Messages();
  ASSERT_EQ(opening.size(), 2u) << "the database's own description, then the table";
  EXPECT_EQ(opening[1], "读取表UserInfo失败");
  EXPECT_FALSE(dialog->PasswordEdit()->isEnabled());
  Register(*dialog, "alice", "pw", "pw");
  EXPECT_EQ(Messages(), std::vector<std::string>{"读取表UserInfo失败"});
  EXPECT_EQ(dialog->UserList()->GetCount(), 0);
  EXPECT_FALSE(fs::exists(UserFolderPath(program, "alice")));
  // A plain SQLite open creates a missing file, so the file's absence after both the opening and a
  // registration attempt is worth checking.
  EXPECT_FALSE(fs::exists(TemplateDatabasePath(program))) << "never created by a connection";
}

TEST_F(Login, RefusesEmptyAndWrongPasswordsAndLogsInWithTheRightOne) {
  {
    auto setup = Open();
    Register(*setup, "alice", "pw-a", "pw-a");
    Register(*setup, "bob", "pw-b", "pw-b");
  }
  // Drops anything the setup logged. The dialog opened next is a new one, so its list comes from
  // the stored rows and not from the registrations.
  Messages();
  auto dialog = Open();
  ASSERT_EQ(dialog->UserList()->GetCurSel(), 0);
  Click(*dialog, "login");
  // The caption is read first because Messages empties the log.
  EXPECT_EQ(prompt.log.back().caption, "提示");
  EXPECT_EQ(Messages(), std::vector<std::string>{"密码为空"});
  // This is bob's correct password while alice is selected, so the refusal shows that the password
  // is checked against the selected account and not against any account.
  Type(*dialog, "password", "pw-b");
  Click(*dialog, "login");
  EXPECT_EQ(Messages(), std::vector<std::string>{"用户名与密码不一致"});
  EXPECT_EQ(dialog->result(), QDialog::Rejected);

  // Down once from the first user: the second is shown and used.
  dialog->show();
  dialog->UserList()->setFocus();
  // The field still holds "pw-b" from the refused attempt. Nothing is typed again, so moving the
  // selection must leave the text in place for the login to succeed.
  QTest::keyClick(dialog->UserList(), Qt::Key_Down);
  Click(*dialog, "login");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->UserName(), "bob");
  EXPECT_EQ(dialog->DatabasePath(), UserDatabasePath(program, "bob"));
}

TEST_F(Login, APlainLegacyPasswordLogsInOnceAndIsStoredHashed) {
  {
    CUserInfoTable table(TemplateDatabasePath(program), sink);
    // AddUser stores the value as given, which puts the password in the table in clear, as a
    // legacy row has it.
    ASSERT_TRUE(table.AddUser("old", "plain-pw"));
  }
  // Adding the row directly skips registration, so the folders and database that a login needs are
  // made here.
  ASSERT_EQ(CreateUserFolders(program, "old", sink), UserFoldersResult::kReady);
  // The first run matches the plain value and replaces it with a hash; the second logs in with the
  // same password against that hash. Both runs must end with a single row, so the change is an
  // update and not an added account.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    auto dialog = Open();
    Type(*dialog, "password", "plain-pw");
    Click(*dialog, "login");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const auto stored = StoredPasswords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].starts_with("old=$pbkdf2-sha256$1000$")) << stored[0];
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Login, ARowWhoseNameIsNoFolderNameCanNeitherLogInNorDelete) {
  fs::create_directories(program / "victim");
  {
    CUserInfoTable table(TemplateDatabasePath(program), sink);
    // The row goes in without the dialog's name check, and its password is the one typed below, so
    // the name is the only reason left for a refusal.
    ASSERT_TRUE(table.AddUser("../victim", "pw"));
  }
  auto dialog = Open();
  Type(*dialog, "password", "pw");
  Click(*dialog, "login");
  EXPECT_EQ(Messages(), std::vector<std::string>{kUserNameNotAFolderText});
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  Click(*dialog, "delete");  // refused before any question
  EXPECT_EQ(Messages(), std::vector<std::string>{kUserNameNotAFolderText});
  EXPECT_TRUE(fs::is_directory(program / "victim"));
}

// Every file under the folder with its bytes.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // Folders get an entry too, so an empty folder that appears or vanishes makes two snapshots
    // differ. Paths are relative to the folder given.
    contents[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "<folder>";
  }
  return contents;
}

TEST_F(Login, AUserDatabaseThatCannotBeUsedRefusesTheLoginAndChangesNothing) {
  {
    auto setup = Open();
    Register(*setup, "alice", "pw", "pw");
  }
  const fs::path database = UserDatabasePath(program, "alice");
  std::string good;
  {
    std::ifstream in(database, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The overwriting case starts at byte 4096, so this size makes sure it spoils more than 4096
  // bytes instead of silently changing nothing.
  ASSERT_GT(good.size(), 8192u);
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"missing", [&] { fs::remove(database); }},
      {"not a database", [&] { std::ofstream(database, std::ios::binary) << "MDB junk, not SQLite"; }},
      {"pages overwritten",
       [&] {
         // The header stays; every page after the first is noise.
         std::string bytes = good;
         // The noise is the same on every run: i = 4096 gives 28675, which is 3 as a byte,
         // followed by 10, 17 and so on.
         for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
         std::ofstream(database, std::ios::binary) << bytes;
       }},
      {"a database of some other program",
       [&] {
         // Builds a sound SQLite file that lacks one table, so opening it works and only a look at
         // its tables can refuse it. The old file is removed first because copy_file fails on an
         // existing target, and the connection is closed before the file is copied.
         fs::remove(database);
         CTempDir scratch;
         ASSERT_TRUE(CreateTemplateDatabase(scratch / "t.mdb", sink));
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open((scratch / "t.mdb").c_str(), &db), SQLITE_OK);
         sqlite3_exec(db, R"(DROP TABLE "TrackRecord")", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         fs::copy_file(scratch / "t.mdb", database);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the good bytes, whatever the previous damage left.
    fs::remove(database);
    std::ofstream(database, std::ios::binary) << good;
    c.damage();
    Messages();
    // Taken after the damage and before the dialog opens, over the whole program folder. The
    // comparison below therefore also catches a missing database being created anew or the
    // account's row being rewritten by a refused login.
    const auto before = FolderContents(program);
    auto dialog = Open();
    Type(*dialog, "password", "pw");
    Click(*dialog, "login");
    ASSERT_EQ(prompt.log.size(), 1u) << testing::PrintToString(prompt.Transcript());
    EXPECT_EQ(prompt.log[0].caption, "登录");
    EXPECT_EQ(prompt.log[0].text,
              "用户数据库" + database.string() + "无法打开或已经损坏, 不能登录");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // The dialog is destroyed before the second snapshot, so changes made while it closes are
    // compared as well.
    dialog.reset();
    EXPECT_EQ(FolderContents(program), before);
  }
  // The database as registration made it logs in.
  fs::remove(database);
  // The same bytes that every case began from are put back, which shows that the refusals came
  // from the damage and not from copying the file.
  std::ofstream(database, std::ios::binary) << good;
  Messages();
  auto dialog = Open();
  Type(*dialog, "password", "pw");
  Click(*dialog, "login");
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(sink.texts.empty()) << testing::PrintToString(sink.texts);
}

TEST_F(Login, ABigUserDatabaseIsWarnedAboutAndStillLogsIn) {
  {
    auto setup = Open();
    Register(*setup, "alice", "pw", "pw");
  }
  prompt.log.clear();
  // Growing the file adds zero bytes at its end and leaves the existing pages as they were, so it
  // is one byte over the limit yet still usable. The warning must not stop the login.
  fs::resize_file(UserDatabasePath(program, "alice"), CUserAccounts::kLargeDatabaseBytes + 1);
  auto dialog = Open();
  Type(*dialog, "password", "pw");
  Click(*dialog, "login");
  ASSERT_EQ(prompt.log.size(), 1u) << testing::PrintToString(prompt.Transcript());
  EXPECT_EQ(prompt.log[0].caption, "登录");
  EXPECT_EQ(prompt.log[0].text, "该用户数据库过大,为了提高效率,建议新建一个新的用户名继续实验");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(Login, DeletingAUserRemovesOnlyItsFolderAndListEntry) {
  CTempDir outside;
  {
    std::ofstream(outside.path() / "keep.txt") << "k";
  }
  auto dialog = Open();
  Register(*dialog, "alice", "pw-a", "pw-a");
  Register(*dialog, "bob", "pw-b", "pw-b");
  const fs::path alice = UserFolderPath(program, "alice");
  const fs::path bob = UserFolderPath(program, "bob");
  // Both links sit inside the folder to be deleted, one leading to another user's folder and one
  // out of the program folder. Deletion has to remove the links themselves; following them would
  // take bob.mdb or keep.txt, which are checked below.
  fs::create_directory_symlink(bob, alice / "sibling");
  fs::create_directory_symlink(outside.path(), alice / "Video" / "elsewhere");
  Messages();

  Type(*dialog, "password", "pw-a");
  // The answer is queued before the click, since the question is asked while the click is handled.
  prompt.yes_no_answers.push_back(false);
  Click(*dialog, "delete");
  EXPECT_TRUE(fs::exists(alice)) << "No keeps everything";
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].caption, "注销用户");
  EXPECT_EQ(prompt.log[0].text,
            "注销用户,目录" + alice.string() + "将被删除,请提前做好备份工作,确认是否立即删除?");
  prompt.log.clear();

  prompt.yes_no_answers.push_back(true);
  Click(*dialog, "delete");
  EXPECT_EQ(Messages(), std::vector<std::string>{"用户名:alice 注销成功"});
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(alice)));
  EXPECT_TRUE(fs::exists(bob / "bob.mdb"));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
  ASSERT_EQ(dialog->UserList()->GetCount(), 1);
  EXPECT_EQ(dialog->UserList()->GetText(0), QStringLiteral("bob"));
  // bob is now the only entry, and the password typed for alice must not stay in the field for
  // him.
  EXPECT_TRUE(dialog->PasswordEdit()->text().isEmpty());
  EXPECT_EQ(StoredPasswords().size(), 1u);
  EXPECT_TRUE(prompt.AllAnswersUsed());
}

}  // namespace
