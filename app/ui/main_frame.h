#pragma once

#include <QDialog>
#include <QMainWindow>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

#include "program/experiment_workflow.h"

class CMessageHub;
class CProgStatusBar;
class QAction;
class QLabel;
class QTabWidget;

// The five work pages of the main frame, by tab index.
enum PageIndex { kInfoPage = 0, kPlatformPage, kPlanPage, kTrackPage, kDataPage, kPageCount };

// The main window: menu, toolbar, the status bar and a tab window with the
// five pages. It owns the experiment workflow (New, Open, Save, closing)
// and the hub of window messages, routes page changes to the views and
// shows progress for them.
//
// Pages start disabled; New or a successful Open enables them, and they are
// never disabled again (one experiment per run). A page whose view is not
// given (its subsystem comes later) is an empty page with its tab title.
class CMainFrame final : public QMainWindow {
  Q_OBJECT

 public:
  // Makes the view of one page; the frame owns what it returns.
  using ViewFactory = std::function<QWidget*(QWidget* parent)>;
  struct Options {
    std::array<ViewFactory, kPageCount> views;
    std::function<void()> run_calculator;  // menu "计算器"
    std::function<void()> run_stopwatch;   // menu "秒表"
    // Opens the control box's modeless self-test dialog once the frame
    // exists.
    std::function<void(QWidget* frame)> open_self_test;
  };

  CMainFrame(IExperimentStore& store, const std::filesystem::path& user_folder, Options options,
             QWidget* parent = nullptr);
  ~CMainFrame() override;

  static const char* TabTitle(int page);

  CMessageHub& Hub() const { return *hub_; }
  CExperimentWorkflow& Workflow() { return workflow_; }
  CProgStatusBar* ProgStatusBar() const { return status_bar_; }
  QTabWidget* Tabs() const { return tabs_; }
  QWidget* PageView(int page) const;
  bool IsPageEnabled(int page) const;
  int MarkedPage() const { return marked_page_; }
  int LastPage() const { return last_page_; }
  QAction* Action(int command_id) const;

  // Makes `page` current, as a tab click or a page command does; tells the
  // platform and track events views (WM_TAB_CHANGED) when it changed.
  void OnTabChanged(int page);
  void OnSetProgress(int progress);

  // The commands of the menus and the toolbar.
  void OnNew();
  void OnOpen();
  void OnSave();
  // Help > "操作说明": opens the help's first page with the desktop's
  // opener; a missing page, or one no program could show, is said in a
  // message box.
  void OpenHelpFile();

  // The help's first page, an HTML page beside the executable; its other
  // pages and pictures are in the folder "user-help" next to it.
  static constexpr const char* kHelpFileName = "user-help.html";
  // The page the help command opens: kHelpFileName beside the executable
  // unless a test points it elsewhere.
  std::filesystem::path help_file;
  // Shows a local file with the desktop's opener; true when one took it.
  // Tests replace it.
  std::function<bool(const QString& path)> open_document;

  // When set, the close request runs without asking (for tests that close
  // the frame at their end).
  bool skip_close_request = false;

  // Closes the frame through the workflow's unattended close: nobody is
  // there to answer (the program was told to end).
  void CloseUnattended();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateMenus();
  void CreateToolBar();
  void CreatePages();
  void EnablePages(std::initializer_list<int> order);
  void UpdateCommands();
  QAction* AddCommand(QMenu* menu, int id, const QString& text, const QString& tip = {},
                      const QString& status = {});

  Options options_;
  CMessageHub* hub_;
  CExperimentWorkflow workflow_;
  CProgStatusBar* status_bar_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLabel* toolbar_label_ = nullptr;
  std::array<QWidget*, kPageCount> views_{};
  std::map<int, QAction*> actions_;
  int marked_page_ = 0;
  int last_page_ = 0;
  bool changing_page_ = false;
  bool unattended_close_ = false;
};

// The main frame while it exists.
extern CMainFrame* g_pMainFrame;
// The views of the five pages, reached through the frame while it exists.
extern QWidget* g_pInfoPage;
extern QWidget* g_pPlatformPage;
extern QWidget* g_pPlanPage;
extern QWidget* g_pTrackPage;
extern QWidget* g_pDataPage;

// "关于 Dorvint": the program's icon, its version and an OK button.
class CAboutDlg final : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

// "加入讨论": where to discuss the program; OK and Cancel both close it.
class CAddQQDlg final : public QDialog {
  Q_OBJECT
 public:
  explicit CAddQQDlg(QWidget* parent = nullptr);
};
