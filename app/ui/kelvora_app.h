#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounts/password_hash.h"
#include "stimulus/output_state_file.h"

class CExperimentSession;
class CMainFrame;
class CPromptErrorSink;
class CSingleInstanceGuard;
class CInfoPageSession;
class CTrackPageSession;
class CTerminationSignals;

// The program's start-up and shutdown.
//
// InitInstance: the program folder set up (created, with a copy of the
// template database, when missing); one instance only; the shared drawing resources; the login
// dialog (Cancel ends the program); the program-wide objects with the
// user's database; config.ini; the notice about an unsaved experiment of the
// last run; the main frame, maximised, with the program's title.
// ExitInstance switches off every control-box output that may be on
// (trying for at most kExitSwitchOffLimit, then telling the operator what
// stays on) and deletes what start-up made, in a fixed order.
//
// SIGTERM, SIGHUP and SIGINT end the program through the main frame's
// close, unattended: tests stopped and stored, everything switched off, the
// lock released, and nothing asked.
class CKelvoraApp {
 public:
  static constexpr const char* kTitle = "Trevasc (Fear Conditioning)条件性恐惧实验系统";
  static constexpr const char* kSecondInstanceText = "本程序的另外一个实例正在运行...";
  static constexpr const char* kNoDatabaseText = "Kelvora.mdb不存在!";
  static constexpr std::chrono::milliseconds kExitSwitchOffLimit{10000};
  static constexpr const char* kStillOnCaption = "控制箱";
  static constexpr const char* kTempFileNotice =
      "提示:上次试验由于未知原因未正确保存,临时文件temp.kelvora中保存了该试验信息,"
      "您可以加载它以继续上次未完成的试验";

  CKelvoraApp();
  ~CKelvoraApp();

  // True when the main window is shown; false ends the program with
  // ExitCode().
  bool InitInstance();
  int ExitCode() const { return exit_code_; }
  // Deletes the shared resources and the program-wide objects.
  void ExitInstance();

  CMainFrame* MainFrame() const { return frame_.get(); }

  // The operator's message about outputs that could not be switched off.
  static std::string StillOnText(const std::vector<BoxOutput>& outputs);

  // For tests: the iterations of new password hashes.
  int hash_iterations = kDefaultPasswordIterations;
  // For tests: whether the frame opens the control box's self-test, which
  // opens the serial port that config.ini names.
  bool open_self_test = true;

 private:
  void CreateProgramObjects(const std::filesystem::path& database);
  void OpenConfigFile();
  void ShowTempFileNotice();
  void OnTerminationSignal(int signal_number);
  void SwitchEverythingOffBeforeExit();

  std::unique_ptr<CTerminationSignals> termination_signals_;
  bool terminating_ = false;
  std::unique_ptr<CSingleInstanceGuard> instance_guard_;
  std::unique_ptr<CPromptErrorSink> sink_;
  std::unique_ptr<CExperimentSession> session_;
  std::unique_ptr<CInfoPageSession> info_page_session_;
  std::unique_ptr<CTrackPageSession> track_page_session_;
  std::unique_ptr<CMainFrame> frame_;
  int exit_code_ = 0;
};

// Loads Qt's own Chinese translation (standard buttons, file dialogs, the
// edit menus of text boxes) into the application. False when the
// translation is not installed; Qt then keeps its English texts.
bool InstallQtChineseTranslation();

// Picks a font that has glyphs for the program's Chinese texts (WenQuanYi
// Micro Hei, then Noto Sans CJK) as the application font; keeps Qt's when
// none is installed.
void ChooseProgramFont();
