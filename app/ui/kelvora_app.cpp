#include "app/ui/kelvora_app.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "accounts/program_folder.h"
#include "accounts/ui/log_up_dlg.h"
#include "accounts/user_folders.h"
#include "app/data_page_session.h"
#include "app/experiment_session.h"
#include "app/info_page_session.h"
#include "app/track_page_session.h"
#include "app/ui/main_frame.h"
#include "app/ui/prog_status_bar.h"
#include "app/ui/single_instance.h"
#include "app/ui/termination_signals.h"
#include "arena/ui/expr_platform.h"
#include "base/ini_file.h"
#include "base/path_names.h"
#include "base/prompt_error_sink.h"
#include "camera/camera_frame_source.h"
#include "experiment/ui/new_expr_form.h"
#include "external/sightrel.h"
#include "model/animal_group_set.h"
#include "model/platform_change_flags.h"
#include "plans/ui/stimulus_pages.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "stimulus/control_box.h"
#include "stimulus/plan_executor.h"
#include "storage/ado_connection.h"
#include "storage/experiment_file.h"
#include "storage/experiment_result_table.h"
#include "storage/plan_collection.h"
#include "storage/platform_manager.h"
#include "toolbox/ui/computer_dlg.h"
#include "toolbox/ui/second_watch_dlg.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"
#include "tracking/ui/data_management.h"
#include "tracking/ui/track_analyze_form.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace fs = std::filesystem;

namespace {

// The data management page reads the program-wide objects only.
CDataPageSession& DataPageSession() {
  static CDataPageSession session;
  return session;
}

template <typename T>
void DeleteObject(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

bool InstallQtChineseTranslation() {
  // One translator for the life of the application.
  static QTranslator* translator = nullptr;
  if (translator != nullptr) return true;
  auto* loaded = new QTranslator(QCoreApplication::instance());
  if (!loaded->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(loaded)) {
    delete loaded;
    return false;
  }
  translator = loaded;
  return true;
}

void ChooseProgramFont() {
  const QStringList families = QFontDatabase::families();
  for (const char* name : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Noto Sans SC"}) {
    const QString family = QString::fromLatin1(name);
    if (families.contains(family)) {
      QFont font = QApplication::font();
      font.setFamily(family);
      QApplication::setFont(font);
      return;
    }
  }
}

CKelvoraApp::CKelvoraApp() = default;

CKelvoraApp::~CKelvoraApp() {
  // Whoever runs the next start may answer again.
  SetPromptUnattended(false);
}

bool CKelvoraApp::InitInstance() {
  termination_signals_ = std::make_unique<CTerminationSignals>();
  QObject::connect(termination_signals_.get(), &CTerminationSignals::Received,
                   [this](int signal_number) { OnTerminationSignal(signal_number); });
  const fs::path program = ProgramFolder();
  sink_ = std::make_unique<CPromptErrorSink>(Prompt());
  const ProgramFolderSetUp setup =
      SetUpProgramFolder(program, TemplateDatabasePath(ExecutableFolder()));
  if (setup.result == ProgramFolderSetUp::Result::kFailed) {
    Prompt().ShowMessage("Kelvora", setup.message, PromptIcon::Error);
    exit_code_ = 1;
    return false;
  }
  instance_guard_ =
      std::make_unique<CSingleInstanceGuard>(QString::fromStdString(program.string()));
  switch (instance_guard_->Acquire()) {
    case CSingleInstanceGuard::Result::kAcquired:
      break;
    case CSingleInstanceGuard::Result::kHeldByAnother:
      Prompt().ShowMessage("Kelvora", kSecondInstanceText, PromptIcon::Warning);
      exit_code_ = 0;
      return false;
    case CSingleInstanceGuard::Result::kFailed:
      Prompt().ShowMessage("Kelvora",
                           "无法在程序文件夹" + program.string() + "中创建锁文件: " +
                               instance_guard_->FailureReason(),
                           PromptIcon::Error);
      exit_code_ = 1;
      return false;
  }
  // Only now, with the lock held, can no other copy be in the middle of a
  // save here.
  RemoveLeftoverTempFiles(program);
  if (setup.result == ProgramFolderSetUp::Result::kNoDatabase) {
    Prompt().ShowMessage("Kelvora", kNoDatabaseText, PromptIcon::Warning);
    exit_code_ = 1;
    return false;
  }
  if (setup.accounts_started_anew) {
    std::string text = kAccountsStartedAnewText;
    text.replace(text.find("%s"), 2, program.string());
    Prompt().ShowMessage("Kelvora", text, PromptIcon::Warning);
  }
  QApplication::setApplicationName(QStringLiteral("Kelvora"));
  // The framework's profile settings key (QSettings).
  QApplication::setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
  ChooseProgramFont();
  CreateSharedGdiResources();

  fs::path database;
  {
    CLogUpDlg login(program, nullptr, hash_iterations);
    if (Prompt().RunModal(login) != QDialog::Accepted) {
      exit_code_ = 0;
      return false;
    }
    g_strUserName = login.UserName();
    database = login.DatabasePath();
  }
  CreateProgramObjects(database);
  RemoveLeftoverTempFiles(g_strUserDir);
  OpenConfigFile();
  ShowTempFileNotice();

  session_ = std::make_unique<CExperimentSession>(*sink_);
  CMainFrame::Options options;
  // The pages of the later subsystems join here as they exist.
  options.views[kPlatformPage] = [](QWidget* parent) { return new CExprPlatform(parent, g_pMessageHub); };
  options.views[kPlanPage] = CreatePlanPage;
  if (open_self_test) options.open_self_test = OpenControlBoxSelfTest;
  options.run_calculator = [] {
    CComputerDlg dialog(g_pMainFrame);
    Prompt().RunModal(dialog);
  };
  options.run_stopwatch = [] {
    CSecondWatchDlg dialog(g_pMainFrame);
    Prompt().RunModal(dialog);
  };
  info_page_session_ = std::make_unique<CInfoPageSession>();
  options.views[kInfoPage] = [this](QWidget* parent) -> QWidget* {
    return new CNewExprForm(*info_page_session_, g_pMessageHub, parent);
  };
  track_page_session_ = std::make_unique<CTrackPageSession>(*session_);
  options.views[kTrackPage] = [this](QWidget* parent) -> QWidget* {
    STrackPageParts parts;
    parts.detector = std::make_unique<CSightrelDetector>([] { return g_pDetector2; });
    if (g_pCameraSource != nullptr) parts.camera = std::make_unique<CCameraSourceFrames>(*g_pCameraSource);
    parts.control_box = g_pControlBox;
    parts.replay_detector = [] { return g_pDetector2; };
    parts.sink = sink_.get();
    auto* form = new CTrackAnalyzeForm(
        *track_page_session_, std::move(parts),
        {g_nExperimentMode, g_nModifiedFlags, g_bExperimentStarted, g_bAcquisitionRunning},
        g_pMessageHub, parent);
    // Closing while tests run asks, then ends and stores every test and
    // switches every output off.
    if (g_pMainFrame != nullptr) g_pMainFrame->Workflow().SetRunningTestsGuard(&form->Controller());
    return form;
  };
  options.views[kDataPage] = [](QWidget* parent) -> QWidget* {
    // The list options dialog copies the track events page's tree.
    auto track_tree = []() -> const CTrackTree* {
      auto* form = dynamic_cast<CTrackAnalyzeForm*>(g_pTrackPage);
      return form != nullptr ? &form->Presenter().Tree() : nullptr;
    };
    return new CDataManagement(DataPageSession(), {g_nPlatformModifiedFlags, g_bAcquisitionRunning},
                               g_pMessageHub, track_tree,
                               [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); },
                               parent);
  };
  frame_ = std::make_unique<CMainFrame>(*session_, fs::path(g_strUserDir), std::move(options));
  frame_->setWindowTitle(QString::fromUtf8(kTitle));
  frame_->showMaximized();
  return true;
}

void CKelvoraApp::CreateProgramObjects(const fs::path& database) {
  g_pAdoConnection = new CAdoConnection(database, *sink_);
  // The folder of the user's database.
  g_strUserDir = database.parent_path().string();
  g_pPlatformManager = new CPlatformManager(*g_pAdoConnection);
  // The plan library comes before the track manager: the tracking context
  // the track manager and its analysers read holds it.
  g_pPlanLibrary = new CPlanCollection(*g_pAdoConnection);
  g_pTrackingContext = new CTrackingContext(g_pPlanLibrary, *sink_);
  g_pTrackingContext->SetCurrentPlatform(g_pCurPlatform);
  g_pTrackManager = new CTrackManager(*g_pAdoConnection, *g_pTrackingContext);
  g_pExperimentResultTable = new CExperimentResultTable(*g_pAdoConnection);
  g_pPlatformChangeFlags = new CPlatformChangeFlags();
  g_pCameraSource = new CCameraFrameSource(640, 480);
  g_pConfigIni = new CIniFile();
  g_pControlBox = new CControlBox(*g_pSerialPort, *g_pConfigIni);
  // What a killed run left on is switched off before the self-test.
  const COutputStateFile::Opened state =
      g_pControlBox->UseStateFile(ProgramFolder() / kControlBoxStateFileName);
  if (!state.ok) sink_->Report("无法使用控制箱状态文件: " + state.error);
  g_pControlBox->SetLineFaultCallback([box = g_pControlBox](bool fault) {
    ShowControlBoxLineFault(fault, box->GetPortName());
  });
  // Channel 0's executor turns the status bar's stimulus icons over from its
  // worker thread; the bar repaints on the UI thread.
  CPlanExecutor::SetStimulusIconCallback(ToggleStimulusIcon);
}

void CKelvoraApp::OpenConfigFile() {
  // Created empty when missing; the control box falls back to its defaults
  // when it cannot be.
  g_pConfigIni->SetFile(ProgramFolder() / "config.ini");
}

void CKelvoraApp::ShowTempFileNotice() {
  std::error_code ec;
  if (fs::exists(fs::path(g_strUserDir) / CExperimentFile::kTempFileName, ec)) {
    Prompt().ShowMessage("Kelvora", kTempFileNotice, PromptIcon::Information);
  }
}

void CKelvoraApp::OnTerminationSignal(int signal_number) {
  if (terminating_) return;
  terminating_ = true;
  std::fprintf(stderr, "kelvora: %s: the tests are stopped and stored and every output switched off\n",
               strsignal(signal_number));
  SetPromptUnattended(true);
  // A modal window runs an event loop of its own, and this may run inside
  // it: end every one; the frame closes once their loops have returned.
  for (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr;) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    QWidget* next = QApplication::activeModalWidget();
    if (next == modal) break;
    modal = next;
  }
  QMetaObject::invokeMethod(
      qApp,
      [this] {
        if (frame_) frame_->CloseUnattended();
      },
      Qt::QueuedConnection);
}

std::string CKelvoraApp::StillOnText(const std::vector<BoxOutput>& outputs) {
  return "以下输出未能关闭, 请立即检查控制箱: " + OutputListText(outputs) +
         "。下次启动时程序会在自检前再次关闭它们。";
}

void CKelvoraApp::SwitchEverythingOffBeforeExit() {
  if (g_pControlBox == nullptr) return;
  g_pControlBox->SwitchOffEverything();
  const std::vector<BoxOutput> still_on = g_pControlBox->WaitForSwitchOffs(kExitSwitchOffLimit);
  // They stay in the state file for the next start.
  if (!still_on.empty()) Prompt().ShowMessage(kStillOnCaption, StillOnText(still_on), PromptIcon::Error);
}

void CKelvoraApp::ExitInstance() {
  // The pages go first: the track page ends its tests and switches off what
  // they left on, and the self-test dialog stops its worker.
  frame_.reset();
  DeleteSharedGdiResources();
  DeleteObject(g_pPlatformManager);
  DeleteObject(g_pTrackManager);
  DeleteObject(g_pDetector1);
  DeleteObject(g_pDetector2);
  if (g_pCameraSource != nullptr) g_pCameraSource->Close();
  DeleteObject(g_pCameraSource);
  DeleteObject(g_pAnimalGroupSet);
  DeleteObject(g_pExperimentFile);
  DeleteObject(g_pCurExperiment);
  DeleteObject(g_pExperimentResultTable);
  DeleteObject(g_pPlatformChangeFlags);
  // The current platform's channels join their plan executors, the last
  // users of the control box and of the plans; the box goes once no output
  // can be switched any more, and before the settings it reads.
  ReplaceCurrentPlatform(nullptr);
  DeleteObject(g_pTrackingContext);
  // Every executor has ended by now, so nothing switches on again; the
  // box tries for a last while and keeps what stays on in its state file.
  SwitchEverythingOffBeforeExit();
  DeleteObject(g_pControlBox);
  DeleteObject(g_pPlanLibrary);
  DeleteObject(g_pAdoConnection);
  DeleteObject(g_pConfigIni);
  track_page_session_.reset();
  session_.reset();
}
