/*
 * Builds the main window and connects the operator's input to the experiment workflow and the page
 * views. Commands are QActions filed by id in actions_, which the menus fill first and the toolbar
 * and UpdateCommands then look up. New and Open ask workflow_ and, on success, enable the tabs;
 * page picks from the menu or the tab strip meet in OnTabChanged, which tells the views through
 * the hub. UpdateCommands then brings ticks and enabled states back in line with the tabs and
 * g_nExperimentMode. The globals that expose the frame, hub and pages are set during construction
 * and cleared by the destructor.
 */
#include "app/ui/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ui/prog_status_bar.h"
#include "base/path_names.h"
#include "program/globals.h"
#include "widgets/hover_button.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

CMainFrame* g_pMainFrame = nullptr;
// CreatePages fills these five through PageGlobal; outside the frame's lifetime they are null, so
// a user must test them first.
QWidget* g_pInfoPage = nullptr;
QWidget* g_pPlatformPage = nullptr;
QWidget* g_pPlanPage = nullptr;
QWidget* g_pTrackPage = nullptr;
QWidget* g_pDataPage = nullptr;

namespace fs = std::filesystem;

namespace {

// Command ids of menu 128 and toolbar 128.
enum Command {
  // The numbers are keys into actions_, and for toolbar commands also part of the icon's resource
  // name, so renumbering one means renaming its picture. The page ids are not consecutive (kPlan
  // is 32833), so a page is found through kPageCommands and not by subtraction.
  kNew = 32801, kOpen = 32802, kSave = 32803, kCalculator = 32810, kStopwatch = 32811,
  kInfo = 32813, kPlatform = 32814, kTrack = 32815, kData = 32816, kJoin = 32821,
  kHelp = 32827, kPlan = 32833, kAbout = 57664, kExit = 57665
};

// Indexed by PageIndex; the order here must follow that enum, or a menu item would open one page
// and tick another.
constexpr int kPageCommands[kPageCount] = {kInfo, kPlatform, kPlan, kTrack, kData};

// Gives the address of a page's global, so that CreatePages can set it and the destructor can
// clear it in a loop. The index is not checked and must be 0 to kPageCount - 1.
QWidget** PageGlobal(int page) {
  static QWidget** globals[kPageCount] = {&g_pInfoPage, &g_pPlatformPage, &g_pPlanPage,
                                          &g_pTrackPage, &g_pDataPage};
  return globals[page];
}

}  // namespace

// The titles are UTF-8, so callers convert them with QString::fromUtf8. An index outside the
// pages, such as -1 or 5, gives an empty text instead of reading past the table.
const char* CMainFrame::TabTitle(int page) {
  static const char* const titles[kPageCount] = {"实验设计", "实验设置", "刺激方案", "采集分析",
                                                 "数据管理"};
  return page >= 0 && page < kPageCount ? titles[page] : "";
}

// The progress callback handed to workflow_ ends in OnSetProgress, which uses status_bar_. That
// bar is only made in the body below, so no progress may be reported while the members are being
// initialised.
CMainFrame::CMainFrame(IExperimentStore& store, const std::filesystem::path& user_folder,
                       Options options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      hub_(new CMessageHub(this)),
      workflow_(store, Prompt(), user_folder, {g_nExperimentMode, g_nModifiedFlags},
                [this](int progress) { OnSetProgress(progress); },
                [](std::chrono::milliseconds ms) { QThread::msleep(static_cast<unsigned long>(ms.count())); }) {
  g_pMainFrame = this;
  g_pMessageHub = hub_;
  help_file = ExecutableFolder() / kHelpFileName;
  setWindowIcon(QIcon(ResourcePicture(128)));
  // The frame takes the whole screen and is shown maximised; it cannot be
  // restored to a smaller size from its title bar.
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  // primaryScreen() is null when no screen is attached; the frame then keeps its default size.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) resize(screen->size());

  // The menus must come first: CreateToolBar fetches its actions by id and uses them without a
  // null check.
  CreateMenus();
  CreateToolBar();
  status_bar_ = new CProgStatusBar(this);
  setStatusBar(status_bar_);
  // When a menu tip ends, the message becomes empty and the idle text is put back, except under a
  // visible progress bar. showMessage announces a change again, but with a non-empty text, so this
  // does not loop.
  connect(status_bar_, &QStatusBar::messageChanged, this, [this](const QString& text) {
    if (text.isEmpty() && !status_bar_->ProgressBar()->isVisible())
      status_bar_->showMessage(QString::fromUtf8(CProgStatusBar::kIdleText));
  });
  status_bar_->showMessage(QString::fromUtf8(CProgStatusBar::kIdleText));
  connect(hub_, &CMessageHub::WM_SET_PROGRESS, this, &CMainFrame::OnSetProgress);
  CreatePages();
  // Needs both the actions and the tabs, as it reads the enabled state of the information page;
  // hence it follows CreatePages.
  UpdateCommands();
  if (options_.open_self_test) options_.open_self_test(this);
}

CMainFrame::~CMainFrame() {
  // The views are child widgets and are deleted by the base class after this body has run.
  // Clearing the globals first means that code running during that teardown finds null and not a
  // dying view.
  for (int page = 0; page < kPageCount; ++page) *PageGlobal(page) = nullptr;
  if (g_pMessageHub == hub_) g_pMessageHub = nullptr;
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
}

// Creates the action inside the menu, which owns it, and files it under its id. A second command
// with the same id would replace the first in actions_, so ids must be unique.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, const QString& tip,
                                const QString& status) {
  QAction* action = menu->addAction(text);
  if (!tip.isEmpty()) action->setToolTip(tip);
  if (!status.isEmpty()) action->setStatusTip(status);
  actions_[id] = action;
  return action;
}

// Null for an id that was never filed; UpdateCommands and CreateToolBar rely on theirs being
// present.
QAction* CMainFrame::Action(int command_id) const {
  const auto it = actions_.find(command_id);
  return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  QAction* new_action = AddCommand(file, kNew, QStringLiteral("新建实验(&N)"), QStringLiteral("新建实验"),
                                   QStringLiteral("创建新实验"));
  new_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
  // A checkable action flips its own tick when triggered, even if the operator then cancels;
  // UpdateCommands sets the true state afterwards.
  new_action->setCheckable(true);
  QAction* open_action = AddCommand(file, kOpen, QStringLiteral("打开实验(&O)"),
                                    QStringLiteral("打开实验"), QStringLiteral("打开已存的实验"));
  open_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
  open_action->setCheckable(true);
  QAction* save_action = AddCommand(file, kSave, QStringLiteral("保存实验(&S)"),
                                    QStringLiteral("保存实验"), QStringLiteral("保存实验"));
  save_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
  file->addSeparator();
  file->addSeparator();
  QAction* exit_action = AddCommand(file, kExit, QStringLiteral("退出(&X)"), QStringLiteral("退出"),
                                    QStringLiteral("退出应用程序；提示保存文档"));
  connect(new_action, &QAction::triggered, this, &CMainFrame::OnNew);
  connect(open_action, &QAction::triggered, this, &CMainFrame::OnOpen);
  connect(save_action, &QAction::triggered, this, &CMainFrame::OnSave);
  // Exit goes through close() and so through closeEvent, which gives the workflow the same chance
  // to refuse as the title bar's close button.
  connect(exit_action, &QAction::triggered, this, &QWidget::close);

  QMenu* experiment = menuBar()->addMenu(QStringLiteral("实验"));
  const char* const page_items[kPageCount] = {"实验信息", "实验平台", "刺激方案", "轨迹事件", "数据管理"};
  for (int page = 0; page < kPageCount; ++page) {
    QAction* action = AddCommand(experiment, kPageCommands[page], QString::fromUtf8(page_items[page]));
    action->setCheckable(true);
    // page is captured by value, because the loop variable is gone by the time the command is
    // used.
    connect(action, &QAction::triggered, this, [this, page] { OnTabChanged(page); });
    if (page == 0) experiment->addSeparator();
  }

  QMenu* tools = menuBar()->addMenu(QStringLiteral("工具"));
  connect(AddCommand(tools, kCalculator, QStringLiteral("计算器")), &QAction::triggered, this, [this] {
    // Calling an empty std::function throws, so a tool that was not supplied makes its command do
    // nothing.
    if (options_.run_calculator) options_.run_calculator();
  });
  connect(AddCommand(tools, kStopwatch, QStringLiteral("秒表")), &QAction::triggered, this, [this] {
    if (options_.run_stopwatch) options_.run_stopwatch();
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  connect(AddCommand(help, kHelp, QStringLiteral("操作说明")), &QAction::triggered, this,
          &CMainFrame::OpenHelpFile);
  QAction* about = AddCommand(help, kAbout, QStringLiteral("关于 Kelvora(&A)..."), QStringLiteral("关于"),
                              QStringLiteral("显示程序信息、版本号和版权"));
  connect(about, &QAction::triggered, this, [this] {
    CAboutDlg dialog(this);
    // The dialog lives on the stack and is destroyed as soon as RunModal has returned.
    Prompt().RunModal(dialog);
  });
}

void CMainFrame::CreateToolBar() {
  QToolBar* bar = addToolBar(QStringLiteral("Kelvora"));
  bar->setObjectName(QStringLiteral("toolbar"));
  bar->setMovable(true);
  bar->setIconSize(QSize(16, 15));
  // The toolbar takes the menu's own actions, not copies, so enabling or ticking one in
  // UpdateCommands shows in both places.
  for (const int id : {kNew, kOpen, kSave, kAbout}) {
    QAction* action = Action(id);
    // The id names the picture: kNew loads ":/res/toolbar/32801.svg".
    action->setIcon(QIcon(QStringLiteral(":/res/toolbar/%1.svg").arg(id)));
    bar->addAction(action);
  }
  // The join-discussion button, 100 pixels right of its place, then the
  // label, 220 to 20 pixels from the screen's right edge.
  auto* gap = new QWidget(bar);
  gap->setFixedWidth(100);
  bar->addWidget(gap);
  auto* join = new QPushButton(QStringLiteral("加入讨论"), bar);
  join->setObjectName(QStringLiteral("join"));
  join->setFlat(true);
  bar->addWidget(join);
  // This command has no menu item. Its action is still filed in actions_, and the button merely
  // triggers it, so Action(kJoin)->trigger() does the same as a click.
  QAction* join_action = new QAction(QStringLiteral("加入讨论"), this);
  actions_[kJoin] = join_action;
  connect(join, &QPushButton::clicked, join_action, &QAction::trigger);
  connect(join_action, &QAction::triggered, this, [this] {
    CAddQQDlg dialog(this);
    Prompt().RunModal(dialog);
  });
  auto* spring = new QWidget(bar);
  // An expanding empty widget takes up the spare width and thereby pushes the label to the right
  // end.
  spring->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spring);
  toolbar_label_ = new QLabel(QStringLiteral("Trevasc 条件性恐惧实验系统"), bar);
  toolbar_label_->setObjectName(QStringLiteral("toolbar_label"));
  toolbar_label_->setFixedWidth(200);
  toolbar_label_->setContentsMargins(0, 0, 20, 0);
  bar->addWidget(toolbar_label_);
}

void CMainFrame::CreatePages() {
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("pages"));
  // The tab strip in RGB(231, 106, 45); the current tab lighter.
  tabs_->tabBar()->setStyleSheet(QStringLiteral(
      "QTabBar::tab { background: rgb(231, 106, 45); color: black; padding: 4px 14px;"
      " border: 1px solid rgb(170, 75, 30); }"
      "QTabBar::tab:selected { background: rgb(246, 160, 115); }"
      "QTabBar::tab:disabled { color: rgb(115, 50, 20); }"));
  for (int page = 0; page < kPageCount; ++page) {
    // Both a missing factory and a factory that returns null end in a blank page, so each tab
    // index has a widget and views_ holds no null after this loop.
    QWidget* view = options_.views[page] ? options_.views[page](tabs_) : nullptr;
    if (view == nullptr) view = new QWidget(tabs_);
    view->setObjectName(QStringLiteral("page%1").arg(page));
    views_[page] = view;
    *PageGlobal(page) = view;
    // Adding the first tab makes it current and emits currentChanged. The handler is connected
    // only after the loop, so filling the tabs does not count as a page change.
    tabs_->addTab(view, QString::fromUtf8(TabTitle(page)));
    tabs_->setTabEnabled(page, false);
  }
  // A tab the operator picks (a click or the keyboard) takes the same path
  // as the page commands; the frame's own page changes do not come back here.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
    // The index is -1 when no tab is current, hence the lower bound.
    if (!changing_page_ && page >= 0 && tabs_->isTabEnabled(page)) OnTabChanged(page);
  });
  setCentralWidget(tabs_);
  last_page_ = 0;
}

QWidget* CMainFrame::PageView(int page) const {
  return page >= 0 && page < kPageCount ? views_[page] : nullptr;
}

bool CMainFrame::IsPageEnabled(int page) const { return tabs_->isTabEnabled(page); }

// Enables the listed tabs one after another, in the order given.
void CMainFrame::EnablePages(std::initializer_list<int> order) {
  for (const int page : order) tabs_->setTabEnabled(page, true);
}

void CMainFrame::UpdateCommands() {
  // The pages are enabled together, so the information page stands for all of them: once it is
  // enabled, an experiment is present and New and Open are greyed.
  const bool no_experiment = !IsPageEnabled(kInfoPage);
  Action(kNew)->setEnabled(no_experiment);
  Action(kOpen)->setEnabled(no_experiment);
  // setChecked emits toggled but not triggered, so updating a tick does not run OnNew or OnOpen
  // again.
  Action(kNew)->setChecked(g_nExperimentMode == 1);
  Action(kOpen)->setChecked(g_nExperimentMode == 2);
  // Leaves exactly one page ticked. Choosing the page that is already ticked would untick it, and
  // this loop restores the tick.
  for (int page = 0; page < kPageCount; ++page)
    Action(kPageCommands[page])->setChecked(marked_page_ == page);
}

// Common path for the menu's page commands and the tab strip; an index outside the pages is
// ignored.
void CMainFrame::OnTabChanged(int page) {
  if (page < 0 || page >= kPageCount) return;
  // setCurrentIndex emits currentChanged before it returns. The flag stops the handler in
  // CreatePages from entering this method a second time.
  changing_page_ = true;
  tabs_->setCurrentIndex(page);
  changing_page_ = false;
  marked_page_ = page;
  UpdateCommands();
  // Starting from last_page_ 0, picking page 2 announces 2 and picking it again announces nothing.
  // The first pick of page 0 is silent too. last_page_ changes after the signal, so directly
  // connected receivers still see the page being left in LastPage().
  if (page != last_page_) {
    // Connected by the frame to the platform view, then the track events
    // view.
    Q_EMIT hub_->WM_TAB_CHANGED(page);
    last_page_ = page;
  }
}

void CMainFrame::OpenHelpFile() {
  const fs::path& help = help_file;
  const QString path = QString::fromStdString(help.string());
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined is reported like a
  // missing file.
  if (!fs::is_regular_file(help, ec)) {
    Prompt().ShowMessage("操作说明", "帮助文件" + help.string() + "不存在", PromptIcon::Warning);
    return;
  }
  // A replacement in open_document takes precedence over the desktop's opener, and its result is
  // treated the same way.
  const bool shown = open_document ? open_document(path)
                                   : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  if (!shown)
    Prompt().ShowMessage("操作说明", "没有能够打开帮助文件" + help.string() + "的程序", PromptIcon::Warning);
}

// Both progress sources, the workflow's callback and the hub's WM_SET_PROGRESS, end here.
void CMainFrame::OnSetProgress(int progress) { status_bar_->ShowProgress(progress); }

void CMainFrame::OnNew() {
  if (IsPageEnabled(kInfoPage)) return;
  // Unlike OnOpen, this sends no WM_EXPERIMENT_OPENED.
  if (workflow_.New()) EnablePages({kInfoPage, kPlatformPage, kTrackPage, kPlanPage, kDataPage});
  // Runs after a refusal as well, to take back the tick that triggering the action has set.
  UpdateCommands();
}

void CMainFrame::OnOpen() {
  if (IsPageEnabled(kInfoPage)) return;
  if (workflow_.Open()) {
    // The tabs are enabled before the signal, so directly connected views already find their pages
    // enabled.
    EnablePages({kInfoPage, kPlatformPage, kPlanPage, kTrackPage, kDataPage});
    // To the information, platform, track events and data management views,
    // in this order, as the frame connects them.
    Q_EMIT hub_->WM_EXPERIMENT_OPENED();
  }
  UpdateCommands();
}

void CMainFrame::OnSave() { workflow_.Save(); }

void CMainFrame::CloseUnattended() {
  // Must be set before close(), which delivers closeEvent before it returns.
  unattended_close_ = true;
  close();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  const auto mode = unattended_close_ ? CExperimentWorkflow::CloseMode::kAskNothing
                                      : CExperimentWorkflow::CloseMode::kAsk;
  // With skip_close_request set, the workflow is not consulted at all. Otherwise its refusal
  // leaves the event ignored, and the window stays open.
  if (skip_close_request || workflow_.CloseRequest(mode)) {
    event->accept();
  } else {
    event->ignore();
  }
}

// --- the two small dialogs ---------------------------------------------------

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于 Dorvint"));
  auto* icon = new QLabel(this);
  icon->setPixmap(ResourcePicture(128));
  auto* ok = new CTexturedButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setMinimumSize(80, 26);
  ok->ApplyStandardTexture();
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // This layout has no parent until row->addLayout takes it; setLayout then hands row, with
  // everything in it, to the dialog.
  auto* text = new QVBoxLayout;
  text->addWidget(new QLabel(QStringLiteral("Dorvint Version 2.0.0.1"), this));
  text->addWidget(new QLabel(QStringLiteral("Trevasc (Fear Conditioning)条件性恐惧实验系统"), this));
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addLayout(text);
  row->addWidget(ok);
  setLayout(row);
}

CAddQQDlg::CAddQQDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("加入讨论"));
  setWindowIcon(QIcon(ResourcePicture(275)));
  auto* text = new QLabel(QStringLiteral("欢迎与其他使用者交流实验设计与数据分析的经验。"), this);
  text->setWordWrap(true);
  auto* ok = new CTexturedButton(QStringLiteral("确定"), this);
  auto* cancel = new CTexturedButton(QStringLiteral("取消"), this);
  for (CTexturedButton* button : {ok, cancel}) {
    button->setMinimumSize(80, 26);
    button->ApplyStandardTexture();
  }
  // Enter acts as OK. The two buttons differ only in the dialog's result, which the frame does not
  // read.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(buttons);
}
