// Start-up with the login, the main frame, its commands and page changes,
// and the picture of the main window after login.

#include "app/ui/kelvora_app.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "accounts/user_folders.h"
#include "app/ui/main_frame.h"
#include "app/ui/prog_status_bar.h"
#include "app/ui/single_instance.h"
#include "base/path_names.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "plans/ui/control_box_auto_check_dlg.h"
#include "plans/ui/io_plan_form.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "stimulus/control_box.h"
#include "stimulus/output_state_file.h"
#include "stimulus/plan_executor.h"
#include "stimulus/rs232.h"
#include "stimulus/stimulus_plan.h"
#include "storage/database_schema.h"
#include "tests/stimulus/pseudo_terminal.h"
#include "tests/support/read_file.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/scripted_ui_prompt.h"
#include "tests/support/temp_dir.h"
#include "widgets/message_hub.h"

namespace fs = std::filesystem;

namespace {

// The button is looked up by object name at any depth. click() runs the connected slots before it
// returns, so a button that opens another modal dialog keeps this call waiting until that dialog
// has ended. A failed ASSERT leaves only this helper; the calling script goes on.
void Click(QWidget& dialog, const char* name) {
  auto* button = dialog.findChild<QPushButton*>(QLatin1String(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// setText replaces what the field held, so a prefilled value does not mix with the typed one.
void Type(QWidget& dialog, const char* name, const char* text) {
  auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(QString::fromUtf8(text));
}

// Remembers whether the main frame existed when each message was shown.
class CFramePrompt final : public IUiPromptService {
 public:
  // Only messages add an entry here, while the scripted log also records dialogs and questions.
  // The entries therefore run parallel to MessageTexts(), and a test that clears the log has to
  // clear frame_existed too.
  void ShowMessage(const std::string& c, const std::string& t, PromptIcon i) override {
    scripted.ShowMessage(c, t, i);
    frame_existed.push_back(g_pMainFrame != nullptr);
  }
  bool AskYesNo(const std::string& c, const std::string& t) override { return scripted.AskYesNo(c, t); }
  std::optional<fs::path> AskOpenFile(const FileDialogRequest& r) override { return scripted.AskOpenFile(r); }
  std::optional<fs::path> AskSaveFile(const FileDialogRequest& r) override { return scripted.AskSaveFile(r); }
  int RunModal(QDialog& dialog) override { return scripted.RunModal(dialog); }

  CScriptedUiPrompt scripted;
  std::vector<bool> frame_existed;
};

// Gives each test its own program folder, accounts database and scripted prompt. A test queues its
// dialog scripts first and then calls Start(), because the login runs inside InitInstance.
struct StartUp : testing::Test {
  StartUp() : installer(prompt) {
    // Set before any app exists; a test that wants another folder overwrites the variable before
    // it calls Start().
    setenv("KELVORA_HOME", home.path().c_str(), 1);
    EXPECT_TRUE(CreateTemplateDatabase(TemplateDatabasePath(home.path()), sink));
    // These globals live as long as the test program, so values from an earlier test would
    // otherwise reach this one.
    g_nExperimentMode = 0;
    g_nModifiedFlags = 0;
    g_strUserName.clear();
    g_strUserDir.clear();
  }
  ~StartUp() override {
    // A test that shuts the app down itself also resets the pointer, so ExitInstance does not run
    // a second time here. The variable is removed only afterwards, so the shutdown still sees the
    // folder it started with.
    if (app) app->ExitInstance();
    unsetenv("KELVORA_HOME");
  }

  // Queues the login: register `name` first when asked, then log in.
  void ScriptLogin(const char* name, const char* password, bool register_first) {
    // The login's script is queued before the registration's, because the login dialog runs first.
    // Its click on "register" opens the second dialog, which takes the next script while the first
    // is still running. The lambdas copy only the pointers, so the texts must outlive the queue,
    // as string literals do.
    prompt.scripted.dialog_scripts.push_back([=](QDialog& login) {
      // After registering, the password is typed into the login as well. The name is used only for
      // registering; with register_first false, just the password is entered.
      if (register_first) Click(login, "register");
      Type(login, "password", password);
      Click(login, "login");
    });
    if (register_first) {
      prompt.scripted.dialog_scripts.push_back([=](QDialog& reg) {
        Type(reg, "name", name);
        Type(reg, "password", password);
        Type(reg, "confirmation", password);
        Click(reg, "ok");
      });
    }
  }

  CMainFrame& Start() {
    // The settings below have to be in place before InitInstance, since the login and the opening
    // of the self-test belong to start-up.
    app = std::make_unique<CKelvoraApp>();
    app->hash_iterations = 1000;
    // The self-test would open the serial port of the machine.
    app->open_self_test = self_test;
    EXPECT_TRUE(app->InitInstance());
    EXPECT_NE(app->MainFrame(), nullptr);
    // Lets the frame close without its question, which no script would answer. Tests about closing
    // set it back to false.
    app->MainFrame()->skip_close_request = true;
    return *app->MainFrame();
  }

  // Members are destroyed in reverse order: the app goes first, while the prompt, the error sink
  // and the program folder still exist. Keep `app` after them.
  CTempDir home;
  CRecordingErrorSink sink;
  CFramePrompt prompt;
  CPromptInstaller installer;
  std::unique_ptr<CKelvoraApp> app;
  // Read by Start(), so a test that wants the self-test sets it before that call.
  bool self_test = false;
};

TEST_F(StartUp, LogsInThenShowsTheMaximisedFrameWithItsFiveDisabledPages) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  // The two entries are the login and the registration dialog; a message shown during a normal
  // start would make it three.
  EXPECT_TRUE(prompt.scripted.log.size() == 2u) << testing::PrintToString(prompt.scripted.Transcript());
  EXPECT_EQ(g_strUserName, "alice");
  EXPECT_EQ(fs::path(g_strUserDir), UserFolderPath(home.path(), "alice"));
  EXPECT_TRUE(fs::exists(home.path() / "config.ini")) << "created when missing";
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("Trevasc (Fear Conditioning)条件性恐惧实验系统"));
  EXPECT_TRUE(frame.isMaximized());
  // An ASSERT, because the loop below asks for five pages by index.
  ASSERT_EQ(frame.Tabs()->count(), 5);
  const QStringList titles = {QStringLiteral("实验设计"), QStringLiteral("实验设置"), QStringLiteral("刺激方案"),
                              QStringLiteral("采集分析"), QStringLiteral("数据管理")};
  for (int page = 0; page < 5; ++page) {
    EXPECT_EQ(frame.Tabs()->tabText(page), titles[page]);
    EXPECT_FALSE(frame.IsPageEnabled(page));
    EXPECT_FALSE(frame.PageView(page)->isEnabled());
  }
  EXPECT_EQ(g_pInfoPage, frame.PageView(0));
  EXPECT_EQ(g_pDataPage, frame.PageView(4));
  // The panes are updated by hand, so the test need not wait for the event loop to do it.
  frame.ProgStatusBar()->UpdatePanes();
  EXPECT_EQ(frame.ProgStatusBar()->UserPane()->text(), QStringLiteral("alice"));
  EXPECT_NE(g_pAdoConnection, nullptr);
  EXPECT_NE(g_pControlBox, nullptr);
}

TEST_F(StartUp, TheFontInUseHasEveryCharacterOfTheTitlesAndThePictureIsWritten) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  QString texts = frame.windowTitle();
  for (int page = 0; page < frame.Tabs()->count(); ++page) texts += frame.Tabs()->tabText(page);
  // The window and the tab bar can have different fonts, so each character is checked in both.
  const QFontMetrics window_metrics(frame.font());
  const QFontMetrics tab_metrics(frame.Tabs()->tabBar()->font());
  // Going through UTF-32 keeps a character that takes two UTF-16 units in one piece.
  for (const char32_t ch : texts.toStdU32String()) {
    if (ch == U' ') continue;
    EXPECT_TRUE(window_metrics.inFontUcs4(ch)) << "U+" << std::hex << static_cast<unsigned>(ch);
    EXPECT_TRUE(tab_metrics.inFontUcs4(ch)) << "U+" << std::hex << static_cast<unsigned>(ch);
  }
  // A fixed size in place of the maximised one keeps the picture independent of the screen; the
  // events are processed so that the layout follows before the grab.
  frame.resize(1280, 800);
  QApplication::processEvents();
  const QString picture = QStringLiteral(KELVORA_BUILD_DIR "/main_window.png");
  ASSERT_TRUE(frame.grab().save(picture));
  EXPECT_TRUE(fs::file_size(picture.toStdString()) > 0);
}

TEST_F(StartUp, TheToolsMenuOpensTheCalculatorAndTheStopwatch) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  std::vector<QString> titles;
  for (int i = 0; i < 2; ++i) {
    // The script holds a reference to `titles`, which is sound because both triggers below run
    // their dialog to its end before they return. Rejecting the dialog is what lets trigger()
    // return.
    prompt.scripted.dialog_scripts.push_back([&](QDialog& dialog) {
      titles.push_back(dialog.windowTitle().trimmed());
      dialog.reject();
    });
  }
  frame.Action(32810)->trigger();
  frame.Action(32811)->trigger();
  EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("计算器"), QStringLiteral("秒表")}));
}

TEST_F(StartUp, CancellingTheLoginEndsWithoutConfigFile) {
  prompt.scripted.dialog_scripts.push_back([](QDialog& login) { login.reject(); });
  app = std::make_unique<CKelvoraApp>();
  EXPECT_FALSE(app->InitInstance());
  // Cancelling is an ordinary end with code 0, although InitInstance returns false; a start that
  // fails for want of its folder or lock ends with 1.
  EXPECT_EQ(app->ExitCode(), 0);
  EXPECT_EQ(app->MainFrame(), nullptr);
  EXPECT_FALSE(fs::exists(home.path() / "config.ini"));
  // Deleted without ExitInstance, since the start never completed; the fixture then finds no app
  // to shut down.
  app.reset();
}

TEST_F(StartUp, ASecondInstanceIsToldAndEnds) {
  // This guard plays the first copy: it holds the lock of the same folder that KELVORA_HOME names.
  CSingleInstanceGuard running(QString::fromStdString(home.path().string()));
  ASSERT_TRUE(running.TryAcquire());
  app = std::make_unique<CKelvoraApp>();
  EXPECT_FALSE(app->InitInstance());
  EXPECT_EQ(prompt.scripted.MessageTexts(), std::vector<std::string>{CKelvoraApp::kSecondInstanceText});
  EXPECT_TRUE(prompt.scripted.dialog_scripts.empty()) << "no login";
  app.reset();
}

TEST(SingleInstance, ALockLeftByAGoneProcessDoesNotBlock) {
  CTempDir folder;
  const pid_t child = fork();
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // program.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Reaping the child matters: until then its process id still exists as a zombie, and the lock
  // would seem to have a living owner.
  waitpid(child, nullptr, 0);
  {
    std::ofstream lock(folder.path() / CSingleInstanceGuard::kLockFileName);
    // The host is this machine's own name, so the process id in the file can be looked up here.
    // The array is zeroed and one byte is held back, so the name stays terminated even if it is
    // cut.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    lock << child << "\n" << QCoreApplication::applicationName().toStdString() << "\n" << host << "\n";
  }
  CSingleInstanceGuard guard(QString::fromStdString(folder.path().string()));
  EXPECT_TRUE(guard.TryAcquire());
}

// Shutdown deletes what start-up made. A plan still running on a channel of
// the current platform is stopped first, and its switch-offs reach the
// line before the control box goes.
TEST_F(StartUp, ShutdownSwitchesARunningPlanOffBeforeTheControlBoxGoes) {
  CPseudoTerminal pty;
  CIniFile config;
  // The port has to be named in config.ini before Start(), or start-up would not find the
  // pseudo-terminal.
  ASSERT_TRUE(pty.NameIn(config, home.path() / "config.ini"));
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  frame.OnNew();
  ASSERT_NE(g_pControlBox, nullptr);
  ASSERT_TRUE(g_pControlBox->Open());

  CStimulusPlan plan("p");
  plan.AddSignal(CCountedPtr<CStimulusSignal>(new CLightStimulus(10, 5, 1, 1)));
  CCountedPtr<CChannel> channel(new CChannel("通道4"));
  auto* platform = new CPlatform();
  platform->AddPlatformChannel(channel);
  ReplaceCurrentPlatform(platform);
  CPlanExecutor& executor = *channel->PlanExecutor;
  executor.SetControlBox(g_pControlBox);
  // Channels count from 0 here, so 3 is the channel named "通道4".
  executor.SetChannel(3);
  executor.Load(3600, plan);  // the first slot is an hour away
  ASSERT_TRUE(executor.Start());
  // Gives up the test's own reference, so that the channel and its executor can go with the
  // platform during shutdown. `executor` must not be used after this.
  channel.Reset();

  app->ExitInstance();
  app.reset();
  // Channel 3 is sub-channel 1 of unit 0x62: sound, light, electric and
  // white noise off.
  EXPECT_EQ(Hex(pty.Read()),
            "AA AB 62 03 00 CA FD AA AB 62 05 00 CC FD AA AB 62 01 00 C8 FD AA AB 62 06 00 CF FD");
  EXPECT_EQ(g_pControlBox, nullptr);
  EXPECT_EQ(g_pPlanLibrary, nullptr);
  EXPECT_EQ(g_pCurExperiment, nullptr);
  // The serial port outlives the app, so the test closes it itself before the pseudo-terminal is
  // destroyed.
  g_pSerialPort->close();
}

// An output whose switch-off cannot get through a stalled line at the end
// is named to the operator after the last tries, and stays in the state
// file, so that the next start switches it off first.
TEST_F(StartUp, AnOutputTheLineKeepsOnAtTheEndIsToldAndLeftForTheNextStart) {
  CPseudoTerminal pty;
  CIniFile config;
  ASSERT_TRUE(pty.NameIn(config, home.path() / "config.ini"));
  ScriptLogin("alice", "pw", true);
  Start();
  ASSERT_NE(g_pControlBox, nullptr);
  ASSERT_TRUE(g_pControlBox->Open());
  // Channel 4's shock is on; then nothing more leaves the line.
  ASSERT_EQ(g_pControlBox->SendSwitch(2, 3, true), BoxFrameResult::kSent);
  // Takes the switch-on frame off the line before the line is stalled.
  pty.Read();
  pty.SuspendOutput();
  // Drops the login entries, so that what is left in the log comes from the shutdown.
  prompt.scripted.log.clear();

  app->ExitInstance();
  app.reset();
  // The line is released only once the app is gone, so none of its switch-off attempts can get
  // through.
  pty.ResumeOutput();
  EXPECT_EQ(prompt.scripted.MessageTexts(),
            std::vector<std::string>{CKelvoraApp::StillOnText({{3, 2}})});
  std::vector<BoxOutput> left;
  ASSERT_TRUE(COutputStateFile::ParseState(ReadFile(home.path() / kControlBoxStateFileName), left));
  // SendSwitch was given the output first and the channel second, (2, 3); a BoxOutput holds the
  // channel first, so {3, 2} is the same shock on channel 4.
  EXPECT_EQ(left, (std::vector<BoxOutput>{{3, 2}}));
  g_pSerialPort->close();
}

TEST_F(StartUp, AnUnsavedExperimentOfTheLastRunIsNoticedOnceBeforeTheFrame) {
  ScriptLogin("alice", "pw", true);
  Start();
  // The first run exists to register alice and make her folder; it must be over before the file is
  // planted for the second.
  app->ExitInstance();
  app.reset();
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the second start.
  std::ofstream(UserFolderPath(home.path(), "alice") / "temp.kelvora") << "[Experiment]\nKey=1\n";
  prompt.scripted.log.clear();
  prompt.frame_existed.clear();
  ScriptLogin("alice", "pw", false);
  Start();
  ASSERT_EQ(prompt.scripted.MessageTexts(), std::vector<std::string>{CKelvoraApp::kTempFileNotice});
  // One entry for one message, and false means that the main frame was not there yet.
  EXPECT_EQ(prompt.frame_existed, std::vector<bool>{false});
}

TEST_F(StartUp, NewEnablesThePagesOnceAndChecksItsCommand) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  frame.OnNew();
  for (int page = 0; page < 5; ++page) EXPECT_TRUE(frame.IsPageEnabled(page)) << page;
  EXPECT_EQ(g_nExperimentMode, 1);
  ASSERT_NE(g_pCurExperiment, nullptr);
  EXPECT_TRUE(fs::exists(UserFolderPath(home.path(), "alice") / "temp.kelvora"));
  // With an experiment open, both New (32801) and Open (32802) are disabled, and the check mark
  // shows which of them was used.
  EXPECT_FALSE(frame.Action(32801)->isEnabled());
  EXPECT_FALSE(frame.Action(32802)->isEnabled());
  EXPECT_TRUE(frame.Action(32801)->isChecked());
  EXPECT_FALSE(frame.Action(32802)->isChecked());
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(StartUp, PageChangesReachTheViewsOnlyWhenThePageChanges) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  frame.OnNew();
  // The spy starts after OnNew, so page signals from making the experiment are not counted.
  QSignalSpy changed(&frame.Hub(), &CMessageHub::WM_TAB_CHANGED);
  frame.OnTabChanged(0);
  EXPECT_EQ(changed.count(), 0) << "the page already current";
  // The tab bar needs its real geometry for the click and has to be visible to take the keyboard
  // focus.
  frame.show();
  const QRect tab = frame.Tabs()->tabBar()->tabRect(1);
  QTest::mouseClick(frame.Tabs()->tabBar(), Qt::LeftButton, {}, tab.center());
  ASSERT_EQ(changed.count(), 1);
  // The signal's first argument is the index of the new page, counted from 0.
  EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
  frame.Tabs()->tabBar()->setFocus();
  QTest::keyClick(frame.Tabs()->tabBar(), Qt::Key_Right);  // the keyboard picks a tab too
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(1).at(0).toInt(), 2);
  EXPECT_EQ(frame.MarkedPage(), 2);
  changed.clear();
  frame.Action(32815)->trigger();  // "轨迹事件": the track events page
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 3);
  EXPECT_EQ(frame.Tabs()->currentIndex(), 3);
  int checked = 0;
  // Each isChecked() adds 0 or 1, so a sum of 1 means that the page commands behave like radio
  // buttons: the new page's is checked and the other four are not.
  for (const int id : {32813, 32814, 32833, 32815, 32816}) checked += frame.Action(id)->isChecked();
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(frame.Action(32815)->isChecked());
}

TEST_F(StartUp, ClosingAsksAndStaysWhenTheSaveCannotRun) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  // Start() switched the question off; here it is the thing tested.
  frame.skip_close_request = false;
  frame.OnNew();
  ASSERT_NE(g_pCurExperiment, nullptr);
  g_pCurExperiment->SetName("Exp");
  // Marks something as unsaved, so that the "yes" to quitting leads to a save. The platform is not
  // set up yet, so the save is refused and close() returns false.
  g_nModifiedFlags = ModifiedFlag::kTracks;
  prompt.scripted.log.clear();
  prompt.scripted.yes_no_answers = {true};
  EXPECT_FALSE(frame.close());
  EXPECT_EQ(prompt.scripted.Transcript(),
            (std::vector<std::string>{"关闭|是否退出 \"Kelvora   动物行为视频分析系统\" ",
                                      "Kelvora|请继续完成实验平台设置,再保存实验!"}));
  // With nothing left to save, the same answer closes the frame.
  g_nModifiedFlags = 0;
  prompt.scripted.yes_no_answers = {true};
  EXPECT_TRUE(frame.close());
}

TEST_F(StartUp, AFailedOpenLeavesEverythingAsItWas) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  const fs::path foreign = home.path() / "foreign.kelvora";
  // The key belongs to no experiment of the newly registered user, so the file can be read but the
  // experiment cannot be opened.
  std::ofstream(foreign) << "[Experiment]\nKey=999\n";
  prompt.scripted.log.clear();
  prompt.scripted.file_answers = {foreign};
  frame.OnOpen();
  EXPECT_EQ(prompt.scripted.MessageTexts(), std::vector<std::string>{"打开实验失败,实验数据可能已经丢失"});
  EXPECT_FALSE(frame.IsPageEnabled(0));
  // New and Open stay enabled, so the operator can try again after the failure.
  EXPECT_TRUE(frame.Action(32801)->isEnabled());
  EXPECT_TRUE(frame.Action(32802)->isEnabled());
  EXPECT_EQ(g_nExperimentMode, 0);
}

TEST_F(StartUp, TheAboutAndJoinCommandsRunTheirDialogsAndTheTabStripIsOrange) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  prompt.scripted.log.clear();
  prompt.scripted.dialog_scripts.push_back([](QDialog& about) {
    EXPECT_NE(about.findChild<QLabel*>(), nullptr);
    about.accept();
  });
  // The scripts are used in the order queued: the about dialog takes the first and the join dialog
  // this one, so the commands below must keep that order.
  prompt.scripted.dialog_scripts.push_back([](QDialog& join) { join.reject(); });
  frame.Action(57664)->trigger();
  frame.findChild<QPushButton*>(QStringLiteral("join"))->click();
  ASSERT_EQ(prompt.scripted.log.size(), 2u);
  EXPECT_EQ(prompt.scripted.log[0].caption, "关于 Dorvint");
  EXPECT_EQ(prompt.scripted.log[1].caption, "加入讨论");

  frame.show();
  QApplication::processEvents();
  const QImage strip = frame.Tabs()->tabBar()->grab().toImage();
  int orange = 0;
  for (int x = 0; x < strip.width(); ++x) {
    // Samples one row of pixels through the middle of the strip.
    const QColor c(strip.pixel(x, strip.height() / 2));
    // A pixel counts with red from 212 to 250, green from 77 to 135 and blue from 16 to 74, which
    // allows for shading and smoothed edges.
    if (std::abs(c.red() - 231) < 20 && std::abs(c.green() - 106) < 30 && std::abs(c.blue() - 45) < 30) ++orange;
  }
  // A quarter of the width is enough, since text and other colours take up part of the row.
  EXPECT_GT(orange, strip.width() / 4);
}

TEST_F(StartUp, AnEmptyProgramFolderSetsItselfUpFromTheTemplateBesideTheProgram) {
  CTempDir fresh;
  // Neither "new" nor "kelvora" exists yet, so start-up has to make the parent folder as well.
  const fs::path program = fresh.path() / "new" / "kelvora";
  // Replaces the fixture's folder, whose template database therefore plays no part in this test.
  setenv("KELVORA_HOME", program.c_str(), 1);
  ScriptLogin("bob", "pw", true);
  Start();
  EXPECT_TRUE(prompt.scripted.MessageTexts().empty()) << testing::PrintToString(prompt.scripted.Transcript());
  EXPECT_TRUE(fs::is_regular_file(program / "Kelvora.mdb"));
  EXPECT_TRUE(fs::is_regular_file(UserDatabasePath(program, "bob")));
  EXPECT_TRUE(sink.texts.empty());
}

TEST_F(StartUp, AFolderThatLostItsAccountsDatabaseSaysSoAndKeepsTheUsersData) {
  ScriptLogin("alice", "pw", true);
  Start();
  app->ExitInstance();
  app.reset();
  const fs::path user_database = UserDatabasePath(home.path(), "alice");
  std::ifstream in(user_database, std::ios::binary);
  // The bytes are read after the shutdown, when the app no longer writes to the database.
  const std::string stored(std::istreambuf_iterator<char>(in), {});
  // Only the accounts database goes; alice's folder and her own database stay.
  fs::remove(TemplateDatabasePath(home.path()));
  prompt.scripted.log.clear();
  prompt.frame_existed.clear();

  // The same name registered again finds its folder and database as they were.
  ScriptLogin("alice", "pw", true);
  Start();
  const std::string told = "程序文件夹" + home.path().string() +
                           "中的用户帐户数据库Kelvora.mdb不存在, 已按模板重新建立, 用户列表从空开始。"
                           "原有用户的数据仍在Database文件夹中, 以原用户名重新注册即可继续使用";
  EXPECT_EQ(prompt.scripted.MessageTexts(), std::vector<std::string>{told});
  EXPECT_EQ(prompt.frame_existed, std::vector<bool>{false});
  std::ifstream again(user_database, std::ios::binary);
  // Compared byte for byte: registering the name again must not put a fresh template over the old
  // data.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), stored);
  EXPECT_EQ(g_strUserName, "alice");
}

TEST_F(StartUp, AProgramFolderOrLockThatCannotBeMadeSaysWhyAndNotAnotherCopy) {
  CTempDir dir;
  std::ofstream(dir.path() / "a-file") << "x";
  struct Case {
    const char* name;
    fs::path program;
    std::string expected_start;
    std::string expected_reason;
  };
  // A folder where the lock file should be: the lock cannot be made, and no
  // other copy holds it.
  fs::create_directories(dir.path() / "locked" / CSingleInstanceGuard::kLockFileName / "inner");
  // The accounts database is there, so the lock is the only thing that can stop this start.
  std::ofstream(dir.path() / "locked" / "Kelvora.mdb") << "";
  const Case cases[] = {
      {"folder under a file", dir.path() / "a-file" / "kelvora",
       "无法创建程序文件夹" + (dir.path() / "a-file" / "kelvora").string(), "Not a directory"},
      {"lock file blocked", dir.path() / "locked",
       "无法在程序文件夹" + (dir.path() / "locked").string() + "中创建锁文件", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("KELVORA_HOME", c.program.c_str(), 1);
    prompt.scripted.log.clear();
    app = std::make_unique<CKelvoraApp>();
    EXPECT_FALSE(app->InitInstance());
    // Unlike a cancelled login, a start that cannot get its folder or lock ends with code 1.
    EXPECT_EQ(app->ExitCode(), 1);
    const auto texts = prompt.scripted.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 looks only at the beginning, so 0 means that the message starts with
    // the expected text.
    EXPECT_EQ(texts[0].rfind(c.expected_start, 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find(c.expected_reason), std::string::npos) << texts[0];
    EXPECT_NE(texts[0], CKelvoraApp::kSecondInstanceText);
    app.reset();
  }
}

TEST_F(StartUp, HelpAsksTheDesktopOpenerForItsPageBesideTheProgram) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  const fs::path beside = ExecutableFolder() / "user-help.html";
  EXPECT_EQ(frame.help_file, beside);
  ASSERT_TRUE(fs::is_regular_file(beside)) << "the build places the help beside the program";
  CTempDir dir;
  // A path in a fresh empty folder, so the file is certain to be absent.
  const fs::path missing = dir.path() / "user-help.html";
  struct Case {
    const char* name;
    fs::path page;
    bool opener_takes_it;
    std::vector<std::string> asked;
    std::vector<std::string> messages;
  };
  // In the last case the opener would accept the page, yet `asked` stays empty: the file is
  // checked before the desktop is asked.
  const Case cases[] = {
      {"shown", beside, true, {beside.string()}, {}},
      {"no program shows it", beside, false, {beside.string()}, {"没有能够打开帮助文件" + beside.string() + "的程序"}},
      {"missing", missing, true, {}, {"帮助文件" + missing.string() + "不存在"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame.help_file = c.page;
    std::vector<std::string> asked;
    // Stands in for the desktop's opener, so no other program starts. It holds references to this
    // round's variables, so each round sets it anew before the trigger.
    frame.open_document = [&](const QString& path) {
      asked.push_back(path.toStdString());
      return c.opener_takes_it;
    };
    prompt.scripted.log.clear();
    frame.Action(32827)->trigger();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(prompt.scripted.MessageTexts(), c.messages);
    for (const auto& entry : prompt.scripted.log) EXPECT_EQ(entry.caption, "操作说明");
  }
}

TEST(QtTranslation, StandardButtonsSpeakChinese) {
  ASSERT_TRUE(InstallQtChineseTranslation()) << "qt6-translations-l10n is installed by scripts/install-deps";
  QMessageBox box(QMessageBox::Question, QStringLiteral("关闭"), QStringLiteral("?"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  // Only the start of the label is compared, because the translation may add a shortcut after it,
  // as in "是(&Y)".
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().left(1), QStringLiteral("是"));
  EXPECT_EQ(box.button(QMessageBox::No)->text().left(1), QStringLiteral("否"));
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().left(2), QStringLiteral("取消"));
}

}  // namespace

TEST_F(StartUp, TabTwoIsThePlanPageAndTheSelfTestOpensWithTheFrame) {
  // A port that is not there: the self-test tells so and sends nothing.
  {
    std::ofstream config(home.path() / "config.ini");
    config << "[Serial]\nPort=" << (home.path() / "no-port").string() << "\n";
  }
  // Must come before Start(), which copies it into the app.
  self_test = true;
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  // The cast gives null if the page is of another class, so the check below also proves the type
  // of page two.
  auto* page = qobject_cast<CIOPlanForm*>(frame.PageView(kPlanPage));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(g_pPlanPage, page);
  // The page tells the track page through the frame's hub (its buttons wait
  // for an experiment).
  QSignalSpy plans_changed(&frame.Hub(), &CMessageHub::WM_PLANS_CHANGED);
  page->Presenter().OnSave();
  EXPECT_EQ(plans_changed.count(), 1);

  auto* self_test_dialog = frame.findChild<CControlBoxAutoCheckDlg*>();
  ASSERT_NE(self_test_dialog, nullptr);
  EXPECT_TRUE(self_test_dialog->isVisible());
  // Not modal, so start-up goes on and Start() returns while the dialog is still open.
  EXPECT_FALSE(self_test_dialog->isModal());
  EXPECT_EQ(self_test_dialog->windowTitle(), QStringLiteral("控制箱自检中......"));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The status appears only while events are processed. The loop ends at the first text or after
  // two seconds, so a silent dialog fails the comparison below instead of hanging the test.
  while (self_test_dialog->StatusText().isEmpty() && std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents();
  }
  EXPECT_EQ(self_test_dialog->StatusText(), QStringLiteral("控制箱开始自检"));
}

TEST_F(StartUp, WhatAKilledRunLeftOnGoesOffBeforeTheSelfTestAndTheOperatorIsTold) {
  CPseudoTerminal pty;
  CIniFile config;
  ASSERT_TRUE(pty.NameIn(config, home.path() / "config.ini"));
  // The last run was killed while channel 2 shocked.
  std::ofstream(home.path() / kControlBoxStateFileName, std::ios::binary)
      << COutputStateFile::StateText({{1, 2}});
  self_test = true;
  ScriptLogin("alice", "pw", true);
  Start();
  // The self-test opens the line after its first second.
  std::vector<std::uint8_t> bytes;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The notice is recognised by its caption, since the log also holds the login dialogs.
  const auto told = [&] {
    for (const auto& entry : prompt.scripted.log)
      if (entry.caption == CControlBoxAutoCheckDlg::kNoticeCaption) return true;
    return false;
  };
  // Waits for both the seven bytes of one frame and the notice, in whichever order they come. The
  // app and the reading of the line share this thread, so each gets short turns of 10
  // milliseconds.
  while ((bytes.size() < 7 || !told()) && std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto more = pty.Read(std::chrono::milliseconds(10));
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  // The next line takes the first seven bytes, which must exist.
  ASSERT_GE(bytes.size(), 7u);
  // In the frames these tests expect, the sixth byte is the exclusive-or of the four before it: AB
  // with 61 gives CA, with 01 gives CB, and 00 leaves CB.
  EXPECT_EQ(Hex({bytes.begin(), bytes.begin() + 7}), "AA AB 61 01 00 CB FD") << "first of all";
  ASSERT_TRUE(told());
  const std::vector<std::string> texts = prompt.scripted.MessageTexts();
  EXPECT_NE(texts.back().find("当时以下输出可能仍开着: 通道2的电刺激"), std::string::npos) << texts.back();
  app->ExitInstance();
  app.reset();
  g_pSerialPort->close();
}

// --- Termination signals -------------------------------------------------

TEST_F(StartUp, ATerminationSignalClosesTheFrameWithoutAskingAnything) {
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  // An ordinary close would now ask its question, so the empty log below shows that the signal
  // goes past it.
  frame.skip_close_request = false;
  prompt.scripted.log.clear();
  // Without a handler of the program's own, this would end the whole test program. The frame
  // closes later, from the event loop, which is why the loop below processes events.
  ASSERT_EQ(::raise(SIGTERM), 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (frame.isVisible() && std::chrono::steady_clock::now() < give_up) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_FALSE(frame.isVisible()) << "closed through its close";
  EXPECT_TRUE(prompt.scripted.log.empty()) << testing::PrintToString(prompt.scripted.Transcript());
  // The process lives on: the signal was the program's to act on.
}

namespace {

// The program as the child of the test below runs it: logged in, the box
// open on the parent's pseudo-terminal, a shock on channel 2, then its event
// loop until a signal ends it. Skipped unless started by that test.
struct SignalChild : StartUp {
  // The base constructor has already pointed KELVORA_HOME at a folder of its own. This points it
  // at the parent's, whose config.ini names the pseudo-terminal and where the parent later looks
  // at the lock and state files.
  SignalChild() {
    if (const char* home_text = std::getenv("KELVORA_TEST_CHILD_HOME")) {
      setenv("KELVORA_HOME", home_text, 1);
    }
  }
};

}  // namespace

TEST_F(SignalChild, RunsUntilASignalEndsIt) {
  const char* ready_fd = std::getenv("KELVORA_TEST_CHILD_READY_FD");
  // In an ordinary run of all tests the variable is not set, and this test would otherwise wait
  // for a signal that nobody sends.
  if (ready_fd == nullptr) GTEST_SKIP() << "the child of TerminationSignal.*";
  ScriptLogin("alice", "pw", true);
  CMainFrame& frame = Start();
  frame.skip_close_request = false;
  ASSERT_TRUE(g_pControlBox->Open());
  // Channel 1 counted from 0, which the operator knows as channel 2.
  ASSERT_TRUE(g_pControlBox->ElectricOn(1));
  const int fd = std::atoi(ready_fd);
  // Written only after the shock is on, so the parent cannot send its signal too early.
  ASSERT_EQ(::write(fd, "r", 1), 1);
  ::close(fd);
  // Returns once the signal has closed the frame; the test then ends normally and the process
  // exits with googletest's result.
  QApplication::exec();
  EXPECT_FALSE(frame.isVisible());
}

TEST(TerminationSignal, SwitchesTheShockOffBeforeTheProgramEnds) {
  CTempDir home;
  CRecordingErrorSink sink;
  ASSERT_TRUE(CreateTemplateDatabase(TemplateDatabasePath(home.path()), sink));
  CPseudoTerminal pty;
  {
    std::ofstream config(home.path() / "config.ini");
    config << "[Serial]\nPort=" << pty.slave_name() << "\n";
  }
  int ready[2];
  // Plain pipe() ends are not closed on exec, so the child inherits the write end under the same
  // number it gets in its environment.
  ASSERT_EQ(::pipe(ready), 0);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  environment.push_back("KELVORA_TEST_CHILD_HOME=" + home.path().string());
  environment.push_back("KELVORA_TEST_CHILD_READY_FD=" + std::to_string(ready[1]));
  // The pointers are taken after the last push_back, because a growing vector moves its strings
  // and would leave earlier pointers dangling.
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // The child is this same test program, run with a filter that leaves only the SignalChild test.
  std::string program = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=SignalChild.*";
  char* argv[] = {program.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, ready[0]);
  // Keeps the child's googletest report out of the parent's; its error output still shows.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  // The parent has closed its copy of the write end, so a child that dies early hangs up the pipe.
  // poll then returns at once, and the read below gets 0 bytes and fails, with no need to wait out
  // the minute.
  pollfd wait_ready{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait_ready, 1, 60000), 1) << "the child did not get its shock on";
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(Hex(ReadControlBoxFrame(pty)), "AA AB 61 01 01 CA FD") << "the shock went on";

  ASSERT_EQ(::kill(child, SIGTERM), 0);
  // The off reaches the line before the process is gone.
  std::vector<std::uint8_t> off;
  // One deadline covers both waits below, the one for the frame and the one for the end of the
  // process.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (off.size() < 7 && std::chrono::steady_clock::now() < give_up) {
    const auto more = pty.Read(std::chrono::milliseconds(50));
    off.insert(off.end(), more.begin(), more.end());
  }
  EXPECT_EQ(Hex(off), "AA AB 61 01 00 CB FD");
  int status = -1;
  // With WNOHANG, waitpid returns 0 while the child runs, so a child that hangs cannot hang the
  // test.
  while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // If the child was never reaped, `status` is still -1, for which both macros are false on Linux.
  // The child is then killed and reaped, so that no process stays behind holding the line.
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the child did not end";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself, not through its close";
  // 0 also means that the child's own checks passed, among them that its frame was closed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(home.path() / CSingleInstanceGuard::kLockFileName)) << "the lock is released";
  std::vector<BoxOutput> left;
  std::ifstream state(home.path() / kControlBoxStateFileName, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(state)), {});
  // A missing state file reads as empty text, which is as good as one that lists no outputs:
  // nothing is left for the next start to switch off.
  EXPECT_TRUE(text.empty() || (COutputStateFile::ParseState(text, left) && left.empty())) << text;
}
