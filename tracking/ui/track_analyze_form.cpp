/*
 * Builds the track events page and wires its widgets to three helpers: the acquisition loop plays
 * the video, the controller runs the tests on the channels, and the presenter keeps the track tree
 * and its selection. The playback timer drives the loop's Tick, and the loop answers through the
 * page's display, label and button methods. Clicks and menu entries go the other way, through
 * OnButton and RunChannelCommand. Widgets are found by number in maps filled while the page is
 * built, so creation must come before layout. Everything shown in the tree is rebuilt from the
 * presenter's nodes, which also remember what is expanded.
 */
#include "tracking/ui/track_analyze_form.h"

#include <QApplication>
#include <QBitmap>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include "arena/ui/my_video_display_window.h"
#include "base/legacy_text.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "tracking/start_all_pairing.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"
#include "tracking/ui/add_track_dlg.h"
#include "tracking/ui/edit_animal_field_dlg.h"
#include "tracking/ui/my_axis_pic_box.h"
#include "tracking/ui/replay_track_or_re_test_record_dlg.h"
#include "tracking/ui/start_all_dlg.h"
#include "tracking/ui/state_relation_dlg.h"
#include "tracking/ui/statis_analyze_dlg.h"
#include "tracking/ui/tab_sheet.h"
#include "widgets/caption_group_box.h"
#include "widgets/color_ref.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/tree_ctrl_x.h"
#include "widgets/ui_prompt.h"

// One value shared by every page object, so it outlives a single page. PlaceResultPanel reads it
// at each layout, and only ToggleResultsPanel changes it.
bool CTrackAnalyzeForm::results_expanded_ = false;

namespace {

// The item data under this role is the address of the item's tree node, kept as an integer.
// AddItems writes it and NodeOf reads it back.
constexpr int kNodeRole = Qt::UserRole + 1;

// Ids of the page's own controls that have no command.
enum Control {
  // The label and group numbers are the keys of labels_ and panel_widgets_ and also end the object
  // names, as in "label1052" or "group1044". Changing a number therefore changes the name by which
  // the widget can be found.
  kTree = 1012, kDisplay = 1011, kResultPanel = 1068, kPlanCombo = 1075, kAdaptEdit = 1095,
  kRecordCheck = 1003, kChannelCombo = 1074,
  kPlatformLabel = 1064, kSourceLabel = 1065, kGroupLabel = 1048, kNumberLabel = 1050,
  kStartLabel = 1030, kDurationLabel = 1032, kXLabel = 1036, kYLabel = 1037,
  kTreeTitle = 1022, kVideoTitle = 1053, kResultsTitle = 1054, kLeftStrip = 1052,
  kRightStrip = 1055, kSeparatorLeft = 1020, kSeparatorMiddle = 1021, kSeparatorRight = 1061,
  kPlatformGroup = 1044, kPlanGroup = 1056, kSourceGroup = 1046, kRecordGroup = 1062,
  kChannelGroup = 1121, kStateGroup = 1028,
};

// The display window's placed size.
constexpr int kDisplayWidth = 480;
constexpr int kDisplayHeight = 360;
// The background of the video area (COLORREF).
constexpr std::uint32_t kVideoAreaColour = 0xE8ED9C;

const char* const kResultsTitleNormal = "轨迹数据︽";
const char* const kResultsTitleExpanded = "轨迹数据︾";

// Takes right and bottom as the first pixel outside the rectangle, while a QRect built from two
// points includes both. Hence the minus one: edges 1 and 76 give a width of 75, not 76.
QRect FromEdges(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Without a detector nothing is found, so frames are only shown.
class CNoDetector final : public IFrameDetector {
 public:
  bool IsReady() const override { return false; }
  // Zero targets, and the output array is left as it was.
  int Detect(const unsigned char*, int, int, SR_MouseTarget*, int) override { return 0; }
  void ResampleBackground(const std::string&, const unsigned char*, std::size_t) override {}
  void StartOver(int, int) override {}
};

// Fills the gaps before the parts are stored, so that the initialisers that follow can dereference
// the detector and pass on the clock without a check. The camera, the file opener and the replay
// detector may stay empty; their users test for that or pass the null on.
STrackPageParts WithDefaults(STrackPageParts parts) {
  if (!parts.detector) parts.detector = std::make_unique<CNoDetector>();
  if (!parts.clock) parts.clock = &std::chrono::steady_clock::now;
  return parts;
}

// Where the recorder tells the operator of a failure: the given sink, or the
// tracking context's.
IErrorSink& RecorderSink(const STrackPageParts& parts, ITrackPageContext& context) {
  // Either way a reference is returned, not a copy, so the chosen sink has to live as long as the
  // page's recorder.
  return parts.sink != nullptr ? *parts.sink : context.TrackingContext().GetErrorSink();
}

// The pictures of the play, stop, start-menu and stop-menu buttons while
// idle and while playing.
struct ButtonPictures {
  int id;
  int idle;
  int playing;
};
// The idle column repeats the pictures CreateControls gives these four buttons. Change both
// together, or a button will look different after the first stop than it did at the start.
constexpr ButtonPictures kPlayingButtons[] = {
    {CTrackAnalyzeForm::kPlay, 175, 272},
    {CTrackAnalyzeForm::kStopPlay, 174, 271},
    {CTrackAnalyzeForm::kStartMenu, 176, 273},
    {CTrackAnalyzeForm::kStopMenu, 178, 149},
};

}  // namespace

// Members are initialised in the order the class declares them, whatever order is written here.
// The recorder needs its sink, the loop needs the parts, the tests and the recorder's frames, and
// the controller needs the loop, so the declarations must keep that order. The context must
// already have its track manager, because Tracks() is dereferenced here.
CTrackAnalyzeForm::CTrackAnalyzeForm(ITrackPageContext& context, STrackPageParts parts,
                                     STrackPageFlags flags, CMessageHub* hub, QWidget* parent)
    : QWidget(parent),
      context_(context),
      parts_(WithDefaults(std::move(parts))),
      flags_(flags),
      hub_(hub),
      tests_(context.TrackingContext()),
      recorder_sink_(RecorderSink(parts_, context), this),
      recorder_(recorder_sink_,
                [&context](CTrackRecord& track, const std::string& path) {
                  // The recording's final name reaches the row of a track
                  // that is stored already; a track stored later takes it
                  // with its row.
                  if (CTrackManager* tracks = context.Tracks()) tracks->UpdateVideoRecordFileName(track, path);
                }),
      recorder_frames_(recorder_),
      loop_(context.TrackingContext(), tests_, recorder_frames_, *parts_.detector, *this, Prompt(),
            parts_.clock),
      controller_(loop_, *context.Tracks(), context.TrackingContext(), Prompt(), *this),
      presenter_(context, Prompt(), *this, flags) {
  setObjectName(QStringLiteral("track_analyze_form"));
  // The loop gets the bare pointer while parts_ keeps the camera, so the parts must not be
  // replaced while the loop is in use.
  loop_.SetCamera(parts_.camera.get());
  // Set only when one was given, so that an empty function does not displace what the loop uses by
  // itself.
  if (parts_.open_file) loop_.SetVideoFileOpener(parts_.open_file);
  controller_.SetControlBox(parts_.control_box);
  // The table is fetched once, now, but the experiment is asked for at each use, so one opened
  // later is found without setting the store again.
  controller_.SetExperimentStore(context.ExperimentTable(), [&context] { return context.CurrentExperiment(); });
  presenter_.SetRunningChannelQuery(
      [this](std::string_view channel_name) { return controller_.IsChannelRunning(channel_name); });
  playback_timer_ = new QTimer(this);
  // Qt's default coarse timer may drift by about 5% of the interval, which at 40 ms is 2 ms a
  // frame. The precise type keeps the playback even.
  playback_timer_->setTimerType(Qt::PreciseTimer);
  connect(playback_timer_, &QTimer::timeout, this, [this] { loop_.Tick(); });
  // The order matters from here on. LayoutControls uses the labels, buttons and boxes without
  // testing for null, and the plan list can only be filled once its combo box exists. The hub
  // comes last, so no message can reach a half-built page.
  CreateControls();
  CreateSidePanel();
  CreateMenus();
  LayoutControls();
  presenter_.FillPlanCombo();
  ConnectHub(hub);
}

CTrackAnalyzeForm::~CTrackAnalyzeForm() {
  // The child widgets go after the members they report to: nothing they
  // signal while they are torn down may reach the page any more.
  playback_timer_->stop();
  // The search goes through all levels below the page, so menu actions and widgets inside other
  // widgets are covered too. Only connections that have the page as receiver or context are cut,
  // which includes the lambdas connected with this as context.
  for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
  // The hub was passed in and is not found by the search for children, so it needs its own
  // disconnect. It may also be absent, hence the test.
  if (hub_ != nullptr) QObject::disconnect(hub_.data(), nullptr, this, nullptr);
}

// --- controls -----------------------------------------------------------------

void CTrackAnalyzeForm::ApplyTitleStyle(QLabel* label) {
  // A label does not fill its background by itself; without this the brush set below would not
  // show.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setBrush(QPalette::Window, g_hbrGold);
  label->setPalette(palette);
  label->setFont(g_fontPageTitle);
}

// Creates the label and enters it in labels_, which is how Label finds it. An id must be used only
// once: a second label with the same id would take over the entry, and the first would stay on the
// page out of reach of the layout.
QLabel* CTrackAnalyzeForm::AddLabel(int id, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent != nullptr ? parent : this);
  label->setObjectName(QStringLiteral("label%1").arg(id));
  labels_[id] = label;
  return label;
}

QToolButton* CTrackAnalyzeForm::AddPictureButton(int id, int picture) {
  auto* button = new QToolButton(this);
  button->setObjectName(QStringLiteral("button%1").arg(id));
  // Picture 0 stands for no icon, as the wide button at the end of the row uses it.
  if (picture != 0) button->setIcon(QIcon(SharedBitmap(picture)));
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(false);
  buttons_[id] = button;
  return button;
}

void CTrackAnalyzeForm::CreateControls() {
  auto* left_strip = AddLabel(kLeftStrip, QString());
  auto* right_strip = AddLabel(kRightStrip, QString());
  for (QLabel* strip : {left_strip, right_strip}) {
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setBrush(QPalette::Window, g_hbrBlue);
    strip->setPalette(palette);
  }
  for (const int id : {kSeparatorLeft, kSeparatorMiddle, kSeparatorRight}) {
    QLabel* separator = AddLabel(id, QString());
    separator->setFrameShape(QFrame::StyledPanel);
  }
  ApplyTitleStyle(AddLabel(kTreeTitle, QStringLiteral("轨迹事件")));
  ApplyTitleStyle(AddLabel(kVideoTitle, QStringLiteral("视频")));
  QLabel* results_title = AddLabel(kResultsTitle, QString::fromUtf8(kResultsTitleNormal));
  ApplyTitleStyle(results_title);
  // A QLabel has no clicked signal, so the page watches the label's events and toggles the panel
  // in eventFilter.
  results_title->installEventFilter(this);

  tree_ = new CTreeCtrlX(this);
  tree_->setObjectName(QStringLiteral("tree"));
  tree_->setRootIsDecorated(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Image 0 of bitmap 333 (16 x 16, black is transparent) for every item.
  const QPixmap strip = SharedBitmap(333);
  // If the bitmap is missing the property stays unset, and AddItems then reads an empty icon: the
  // tree still works, just without pictures.
  if (!strip.isNull()) {
    QPixmap image = strip.copy(0, 0, 16, 16);
    image.setMask(image.createMaskFromColor(Qt::black));
    // The icon is made once and parked on the tree widget, from where AddItems takes it for each
    // item of each rebuild.
    tree_->setProperty("item_icon", QIcon(image));
  }
  // With no current item the pointer is null, and so is the node the presenter gets. TreeChanged
  // blocks the tree's signals, so a rebuild does not arrive here as a selection by the operator.
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { presenter_.OnTrackSelChanged(NodeOf(current)); });
  connect(tree_, &QTreeWidget::customContextMenuRequested, this, &CTrackAnalyzeForm::OnTreeContextMenu);
  // The state is kept in the node and not just in the item, because TreeChanged deletes all items
  // and afterwards restores each branch from its node.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (CTrackTree::Node* node = NodeOf(item)) node->expanded = true;
  });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
    if (CTrackTree::Node* node = NodeOf(item)) node->expanded = false;
  });

  // The picture buttons of the video, with their idle pictures.
  AddPictureButton(kPlay, 175);
  AddPictureButton(kStopPlay, 174);
  AddPictureButton(kStartMenu, 176);
  AddPictureButton(kStopMenu, 178);
  AddPictureButton(kShowShapes, 270);
  AddPictureButton(kResample, 177);
  AddPictureButton(kCopyMenu, 179);
  // It has no picture, no tip and no click handler; disabled, it only fills the rest of the button
  // row.
  QToolButton* wide = AddPictureButton(kWideButton, 0);
  wide->setEnabled(false);
  const std::pair<int, const char*> tips[] = {
      {kPlay, "开始播放"},        {kStopPlay, "结束播放"}, {kStartMenu, "开始分析"},
      {kStopMenu, "结束分析"},    {kShowShapes, "显示/隐藏平台"}, {kResample, "背景重采样"},
      {kCopyMenu, "保存轨迹数据"}};
  for (const auto& [id, tip] : tips) {
    buttons_[id]->setToolTip(QString::fromUtf8(tip));
    // The init-capture copies the id. A name from a structured binding cannot be captured directly
    // before C++20, and the handler needs its own copy after the loop has ended.
    connect(buttons_[id], &QToolButton::clicked, this, [this, id = id] { OnButton(id); });
  }

  // The display window: editing locked, rulers hidden, the channel regions
  // shown until button 1042 hides them.
  display_ = new CMyVideoDisplayWindow(this);
  display_->setObjectName(QStringLiteral("display"));
  display_->setFixedSize(kDisplayWidth, kDisplayHeight);
  display_->SetDisplaySize(kDisplayWidth, kDisplayHeight);
  display_->SetEditLocked(true);
  display_->ShowRulers(false);

  // The result panel with the statistics page (template 317) and the state
  // relation page (template 318), in this order.
  result_panel_ = new CTabSheet(this);
  result_panel_->setObjectName(QStringLiteral("result_panel"));
  statistics_page_ = new CStatisAnalyzeDlg(result_panel_);
  state_page_ = new CStateRelationDlg(result_panel_, &context_.TrackingContext());
  result_panel_->AddPage(QStringLiteral("统计分析表"), statistics_page_, 317);
  result_panel_->AddPage(QStringLiteral("状态关系图"), state_page_, 318);
  // Comes after both AddPage calls because it makes tabs of the pages added so far; a page added
  // later would need another call to appear. The statistics page, added first, is the one shown.
  result_panel_->Show();
}

void CTrackAnalyzeForm::CreateSidePanel() {
  // Group boxes first, so the controls placed over them stay on top.
  const std::pair<int, const char*> groups[] = {
      {kPlatformGroup, "实验平台"}, {kPlanGroup, "刺激方案"},   {kSourceGroup, "视频源"},
      {kRecordGroup, "录像参数"},   {kChannelGroup, "通道选项"}, {kStateGroup, "目标状态"}};
  for (const auto& [id, caption] : groups) {
    auto* box = new CCaptionGroupBox(QString::fromUtf8(caption), this);
    box->setObjectName(QStringLiteral("group%1").arg(id));
    panel_widgets_[id] = box;
  }
  AddLabel(kPlatformLabel, QString());
  AddLabel(1057, QStringLiteral("方案"));
  plan_combo_ = new QComboBox(this);
  plan_combo_->setObjectName(QStringLiteral("plan_combo"));
  AddLabel(1058, QStringLiteral("适应期"));
  adapt_edit_ = new QLineEdit(QStringLiteral("0"), this);
  adapt_edit_->setObjectName(QStringLiteral("adapt_edit"));
  // An emptied field still counts as unfinished input, so the handler below also runs for it;
  // toInt then yields 0, which means no adaptation time.
  adapt_edit_->setValidator(new QIntValidator(0, 1000000, adapt_edit_));
  // textEdited is sent for typing only, not for setText. Code that sets the field itself has to
  // set adapt_time_s_ as well, since that value and not the text goes into the test settings.
  connect(adapt_edit_, &QLineEdit::textEdited, this,
          [this](const QString& text) { adapt_time_s_ = text.toInt(); });
  AddLabel(1059, QStringLiteral("秒"));
  AddLabel(kSourceLabel, QString());
  record_check_ = new QCheckBox(QStringLiteral("是否录像"), this);
  record_check_->setObjectName(QStringLiteral("record_check"));
  record_check_->setChecked(record_video_ != 0);
  // clicked is not sent by setChecked, so code that changes the box must also change
  // record_video_, as ClearRecordVideo does.
  connect(record_check_, &QCheckBox::clicked, this,
          [this](bool checked) { record_video_ = checked ? 1 : 0; });
  channel_combo_ = new QComboBox(this);
  channel_combo_->setObjectName(QStringLiteral("channel_combo"));
  // activated reports only a choice by the operator. When SetChannelOptions fills the list and
  // picks an entry, the controller is not called back about its own change.
  connect(channel_combo_, &QComboBox::activated, this, [this](int index) {
    controller_.OnChannelOptionChanged(channel_combo_->itemText(index).toStdString());
  });

  // Everything gathered in state_box_controls_ is hidden while the results panel is expanded,
  // because the panel then reaches over the side column. On a page 1000 high the state group spans
  // 520 to 648, and the expanded title starts at 453. A control added to the state, record or
  // channel group belongs in this list too.
  const std::pair<int, const char*> state_rows[] = {
      {1047, "动物分组"}, {1049, "动物序号"}, {1029, "开始时间"}, {1031, "持续时间"}, {1035, "实时位置"}};
  for (const auto& [id, text] : state_rows) state_box_controls_.push_back(AddLabel(id, QString::fromUtf8(text)));
  for (const int id : {kGroupLabel, kNumberLabel, kStartLabel, kDurationLabel, kXLabel, kYLabel})
    state_box_controls_.push_back(AddLabel(id, QString()));
  state_box_controls_.push_back(panel_widgets_[kStateGroup]);
  state_box_controls_.push_back(panel_widgets_[kRecordGroup]);
  state_box_controls_.push_back(panel_widgets_[kChannelGroup]);
  state_box_controls_.push_back(record_check_);
  state_box_controls_.push_back(channel_combo_);
}

void CTrackAnalyzeForm::CreateMenus() {
  // Files each action under its command, so that OnTreeContextMenu can enable or disable it before
  // its menu opens. The entries for the channels are kept apart, in channel_actions_.
  auto add = [this](QMenu* menu, int command, const char* text) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    actions_[command] = action;
    return action;
  };
  animal_menu_ = new QMenu(this);
  connect(add(animal_menu_, kAddTrack, "添加新轨迹"), &QAction::triggered, this,
          [this] { presenter_.OnAddTrack(); });
  connect(add(animal_menu_, kEditAnimal, "编辑动物属性"), &QAction::triggered, this,
          [this] { presenter_.OnEditAnimalAttributes(); });
  track_menu_ = new QMenu(this);
  connect(add(track_menu_, kDeleteTrack, "删除轨迹"), &QAction::triggered, this,
          [this] { presenter_.OnDeleteTrack(); });
  connect(add(track_menu_, kReplayTrack, "回放轨迹/播放录像"), &QAction::triggered, this,
          [this] { presenter_.OnReplayTrack(); });
  copy_menu_ = new QMenu(this);
  connect(add(copy_menu_, kCopyTrackPicture, "复制运动轨迹图"), &QAction::triggered, this,
          [this] { presenter_.OnCopyTrackPicture(); });
  connect(add(copy_menu_, kExportStatistics, "导出统计分析表"), &QAction::triggered, this,
          [this] { ExportStatistics(); });
  connect(add(copy_menu_, kCopyStatePicture, "复制状态关系图"), &QAction::triggered, this,
          [this] { presenter_.OnCopyStatePicture(); });
  // The channel commands: a separator, then the entries the first track or
  // an opened experiment appends.
  start_menu_ = new QMenu(this);
  stop_menu_ = new QMenu(this);
  resample_menu_ = new QMenu(this);
  for (QMenu* menu : {start_menu_, stop_menu_, resample_menu_}) menu->addSeparator();
}

void CTrackAnalyzeForm::ConnectHub(CMessageHub* hub) {
  // The page works without a hub: it then hears nothing from other views, and the Send methods do
  // nothing.
  if (hub == nullptr) return;
  connect(hub, &CMessageHub::WM_EXPERIMENT_OPENED, this, &CTrackAnalyzeForm::OnExperimentOpened);
  connect(hub, &CMessageHub::WM_EXPERIMENT_INFO_CHANGED, this, &CTrackAnalyzeForm::OnExperimentInfoChanged);
  connect(hub, &CMessageHub::WM_PLANS_CHANGED, this, &CTrackAnalyzeForm::OnPlansChanged);
  connect(hub, &CMessageHub::WM_STATE_THRESHOLDS_CHANGED, this,
          &CTrackAnalyzeForm::OnStateThresholdsChanged);
  // WM_TAB_CHANGED changes nothing here: playback and tests go on while
  // other pages are shown.
}

// Null for an unknown id. Code that indexes buttons_ directly does not get this: the map would
// insert a null pointer, so such code may use only ids that CreateControls has added.
QToolButton* CTrackAnalyzeForm::PictureButton(int id) const {
  const auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

QAction* CTrackAnalyzeForm::MenuAction(int command) const {
  const auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

// Null for an id that AddLabel never saw. The callers here dereference the result at once, so each
// id they pass must have been created when the page was built.
QLabel* CTrackAnalyzeForm::Label(int id) const {
  const auto it = labels_.find(id);
  return it == labels_.end() ? nullptr : it->second;
}

// Null until BuildChannelMenus has run, and afterwards for commands the platform has no entry for.
// SetChannelMenus relies on this to skip them.
QAction* CTrackAnalyzeForm::ChannelAction(int command) const {
  const auto it = channel_actions_.find(command);
  return it == channel_actions_.end() ? nullptr : it->second;
}

// --- layout and colours ---------------------------------------------------------

QRect CTrackAnalyzeForm::VideoArea() const {
  // The page is split at 30% of its width and 65% of its height, both cut to whole pixels. A page
  // of 1000 by 800 gives a = 300 and g = 520, so the area runs from 302 to 785 across and from 56
  // to 517 down. LayoutControls and PlaceResultPanel repeat the two fractions; change them in all
  // three places.
  const int w = width();
  const int h = height();
  const int a = static_cast<int>(w * 0.3);
  const int g = static_cast<int>(h * 0.65);
  return FromEdges(a + 2, 56, w - 215, g - 3);
}

// Places everything anew from the page's current size, at construction and at each resize.
// Right-hand controls are measured from w, the tree and video edges from a, and what lies around
// the split from g.
void CTrackAnalyzeForm::LayoutControls() {
  const int w = width();
  const int h = height();
  const int a = static_cast<int>(w * 0.3);
  const int g = static_cast<int>(h * 0.65);
  Label(kLeftStrip)->setGeometry(FromEdges(1, 1, 76, h - 1));
  Label(kTreeTitle)->setGeometry(FromEdges(77, 1, a - 2, 30));
  tree_->setGeometry(FromEdges(78, 30, a - 5, h - 25));
  Label(kSeparatorLeft)->setGeometry(FromEdges(a - 2, 1, a + 2, h - 1));
  Label(kVideoTitle)->setGeometry(FromEdges(a + 2, 1, w - 79, 30));
  // One row of picture buttons, each 27 wide (41 for the start menu) and
  // overlapping its neighbour by one pixel.
  int left = a + 2;
  for (const int id : {kPlay, kStopPlay, kStartMenu, kStopMenu, kShowShapes, kResample, kCopyMenu}) {
    // With a = 300 the first button covers 302 to 328 and the next begins at 328, sharing that one
    // column of pixels. The start menu's button then begins at 354 and the one after it at 394.
    const int button_width = id == kStartMenu ? 41 : 27;
    buttons_[id]->setGeometry(FromEdges(left, 30, left + button_width, 55));
    left += button_width - 1;
  }
  // The maximum keeps the button at least one pixel wide when the page is too narrow for the row.
  buttons_[kWideButton]->setGeometry(FromEdges(left, 30, std::max(left + 1, w - 80), 55));
  // Only the position follows the page. For 1000 by 800 it is x = (1000 - 302 - 695) / 2 + 302 =
  // 303 and y = (520 - 419) / 2 + 56 = 106, with the halves rounded down.
  display_->move((w - (a + 2) - 695) / 2 + a + 2, (g - 419) / 2 + 56);
  Label(kSeparatorMiddle)->setGeometry(FromEdges(a + 2, g - 2, w - 78, g + 2));
  Label(kSeparatorRight)->setGeometry(FromEdges(w - 82, 30, w - 78, h - 1));
  Label(kRightStrip)->setGeometry(FromEdges(w - 78, 1, w - 1, h - 1));
  // Must follow the placing of the middle separator above, because it moves that separator up
  // again when the panel is expanded.
  PlaceResultPanel();

  panel_widgets_[kPlatformGroup]->setGeometry(FromEdges(w - 213, 56, w - 82, 105));
  Label(kPlatformLabel)->setGeometry(FromEdges(w - 211, 70, w - 84, 100));
  panel_widgets_[kPlanGroup]->setGeometry(FromEdges(w - 213, 110, w - 82, 175));
  Label(1057)->setGeometry(FromEdges(w - 211, 125, w - 160, 145));
  // A combo box's rectangle includes its dropped list; the box itself is
  // one line high.
  plan_combo_->setGeometry(FromEdges(w - 158, 125, w - 84, 147));
  Label(1058)->setGeometry(FromEdges(w - 211, 150, w - 160, 170));
  adapt_edit_->setGeometry(FromEdges(w - 158, 150, w - 100, 170));
  Label(1059)->setGeometry(FromEdges(w - 98, 150, w - 84, 170));
  panel_widgets_[kSourceGroup]->setGeometry(FromEdges(w - 213, 175, w - 82, 230));
  Label(kSourceLabel)->setGeometry(FromEdges(w - 211, 190, w - 84, 225));
  panel_widgets_[kRecordGroup]->setGeometry(FromEdges(w - 213, 235, w - 82, 270));
  record_check_->setGeometry(FromEdges(w - 205, 250, w - 90, 265));
  panel_widgets_[kChannelGroup]->setGeometry(FromEdges(w - 213, 270, w - 82, 315));
  channel_combo_->setGeometry(FromEdges(w - 211, 285, w - 82, 307));
  panel_widgets_[kStateGroup]->setGeometry(FromEdges(w - 213, g - 130, w - 82, g - 2));
  const int rows[] = {g - 115, g - 91, g - 67, g - 43, g - 20};
  const int names[] = {1047, 1049, 1029, 1031, 1035};
  const int values[] = {kGroupLabel, kNumberLabel, kStartLabel, kDurationLabel};
  for (int i = 0; i < 5; ++i) {
    // The first four rows are 20 high and the last one ends at g - 2, inside the group box. That
    // last row has two values, x and y, which is why it is left out of the values array and placed
    // after the loop.
    const int bottom = i < 4 ? rows[i] + 20 : g - 2;
    Label(names[i])->setGeometry(FromEdges(w - 210, rows[i], w - 160, bottom));
    if (i < 4) Label(values[i])->setGeometry(FromEdges(w - 158, rows[i], w - 85, bottom));
  }
  Label(kXLabel)->setGeometry(FromEdges(w - 158, g - 20, w - 123, g - 2));
  Label(kYLabel)->setGeometry(FromEdges(w - 120, g - 20, w - 85, g - 2));
  // lower() sends a widget beneath all its siblings, so the last one lowered ends up at the very
  // bottom. The boxes go first and the coloured strips after them: the strips lie under the boxes,
  // and the boxes under their controls.
  for (auto& [id, widget] : panel_widgets_) widget->lower();
  for (QLabel* strip : {Label(kLeftStrip), Label(kRightStrip)}) strip->lower();
}

void CTrackAnalyzeForm::PlaceResultPanel() {
  const int w = width();
  const int h = height();
  const int a = static_cast<int>(w * 0.3);
  const int g = static_cast<int>(h * 0.65);
  // Expanded, the panel's top and the title and separator over it move
  // 200 pixels up.
  const int up = results_expanded_ ? 200 : 0;
  // For a page 800 high, g is 520: the title lies at 523 to 553 and the panel at 554 to 792.
  // Expanded, they start at 323 and 354 while the bottom stays at 792, so the panel gains 200
  // pixels.
  Label(kSeparatorMiddle)->setGeometry(FromEdges(a + 2, g - 2 - up, w - 78, g + 2 - up));
  Label(kResultsTitle)->setGeometry(FromEdges(a + 2, g + 3 - up, w - 82, g + 33 - up));
  result_panel_->setGeometry(FromEdges(a + 2, g + 34 - up, w - 82, h - 8));
  // Expanded, the panel and its title cover part of the video area and the side column. Without
  // raising them, the display and the side controls could be drawn over them.
  result_panel_->raise();
  Label(kResultsTitle)->raise();
}

void CTrackAnalyzeForm::ShowStateBoxControls(bool shown) {
  for (QWidget* widget : state_box_controls_) widget->setVisible(shown);
}

void CTrackAnalyzeForm::ToggleResultsPanel() {
  // The flag is flipped first because all the steps below read the new state, PlaceResultPanel
  // among them.
  results_expanded_ = !results_expanded_;
  ShowStateBoxControls(!results_expanded_);
  if (results_expanded_) state_page_->ScrollToTop();
  Label(kResultsTitle)->setText(
      QString::fromUtf8(results_expanded_ ? kResultsTitleExpanded : kResultsTitleNormal));
  PlaceResultPanel();
}

void CTrackAnalyzeForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls();
}

void CTrackAnalyzeForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorFromColorRef(0xFFFFFF));
  // Drawn second, or the white fill would cover it. The display and the other child widgets are
  // painted on top of both.
  painter.fillRect(VideoArea(), ColorFromColorRef(kVideoAreaColour));
}

bool CTrackAnalyzeForm::eventFilter(QObject* watched, QEvent* event) {
  // Only a left press on the results title is used up here. All other events go on to the base
  // class, so the label behaves normally otherwise.
  if (watched == Label(kResultsTitle) && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    ToggleResultsPanel();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// --- the tree ---------------------------------------------------------------------

CTrackTree::Node* CTrackAnalyzeForm::NodeOf(const QTreeWidgetItem* item) const {
  // No item, as after a click on empty space, gives no node.
  if (item == nullptr) return nullptr;
  auto* node = reinterpret_cast<CTrackTree::Node*>(item->data(0, kNodeRole).value<quintptr>());
  // The address in an item can outlive its node, so it is given out only if the tree still
  // contains it. It must not be dereferenced before this test.
  return presenter_.Tree().Contains(node) ? node : nullptr;
}

QTreeWidgetItem* CTrackAnalyzeForm::ItemOf(const CTrackTree::Node* node) const {
  if (node == nullptr) return nullptr;
  // Searches the items one by one, since nodes do not know their items. Null if the node has no
  // item.
  QTreeWidgetItemIterator it(tree_);
  for (; *it != nullptr; ++it) {
    if (NodeOf(*it) == node) return *it;
  }
  return nullptr;
}

void CTrackAnalyzeForm::AddItems(QTreeWidgetItem* item, const CTrackTree::Node& node) {
  item->setText(0, QString::fromStdString(node.text));
  // Only the address is stored, so a node must not move in memory while its item exists. After the
  // tree's nodes change, TreeChanged has to make new items.
  item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
  item->setIcon(0, tree_->property("item_icon").value<QIcon>());
  // Creating the child with its parent appends it, so the items keep the order of the nodes; the
  // recursion then fills in the whole branch.
  for (const auto& child : node.children) AddItems(new QTreeWidgetItem(item), *child);
}

void CTrackAnalyzeForm::TreeChanged() {
  // Clearing and refilling would send selection and collapse signals. The handlers would then
  // overwrite the expanded flags that are read back below, and would tell the presenter of
  // selections nobody made.
  const QSignalBlocker blocker(tree_);
  tree_->ClearAllItems();
  const CTrackTree& tree = presenter_.Tree();
  if (tree.Root() != nullptr) AddItems(new QTreeWidgetItem(tree_), *tree.Root());
  // The current item first: making it current opens the branches above it,
  // which then take the state the operator left them in.
  tree_->setCurrentItem(ItemOf(tree.Selected()));
  QTreeWidgetItemIterator it(tree_);
  for (; *it != nullptr; ++it) {
    if (const CTrackTree::Node* node = NodeOf(*it)) (*it)->setExpanded(node->expanded);
  }
  for (const auto& [text, state] : tree.Formats())
    tree_->SetItemFormatState(QString::fromStdString(text), state);
}

void CTrackAnalyzeForm::TrackFormatChanged(const std::string& text, int state) {
  // Only the format of this text changes, so the items, the selection and the open branches stay;
  // the repaint makes the change visible.
  tree_->SetItemFormatState(QString::fromStdString(text), state);
  tree_->viewport()->update();
}

void CTrackAnalyzeForm::OnTreeContextMenu(const QPoint& position) {
  // The position is in the viewport's coordinates, which is what itemAt expects. Empty space gives
  // a null node, and the presenter decides which menu to open, if any.
  const STrackTreeMenu menu = presenter_.OnTreeRightClick(NodeOf(tree_->itemAt(position)));
  switch (menu.kind) {
    case STrackTreeMenu::kAnimal:
      actions_[kEditAnimal]->setEnabled(menu.edit_enabled);
      PopUp(animal_menu_);
      break;
    case STrackTreeMenu::kTrack:
      actions_[kReplayTrack]->setEnabled(menu.replay_enabled);
      PopUp(track_menu_);
      break;
    case STrackTreeMenu::kNone:
      break;
  }
}

void CTrackAnalyzeForm::PopUp(QMenu* menu) {
  // popup returns at once instead of waiting for a choice, so callers must set the state of the
  // entries beforehand. The chosen entry comes back through its triggered signal.
  if (menu != nullptr) menu->popup(QCursor::pos());
}

// --- messages ------------------------------------------------------------------------

void CTrackAnalyzeForm::OnExperimentOpened() { presenter_.OnExperimentOpened(); }

void CTrackAnalyzeForm::OnExperimentInfoChanged(int kind, const QString& name) {
  presenter_.OnExperimentInfoChanged(kind, name.toStdString());
}

void CTrackAnalyzeForm::OnPlansChanged() { presenter_.FillPlanCombo(); }

void CTrackAnalyzeForm::OnStateThresholdsChanged() { controller_.ReadThresholds(); }

void CTrackAnalyzeForm::SendExperimentStarted() {
  if (hub_ != nullptr) Q_EMIT hub_->WM_EXPERIMENT_STARTED(CMessageHub::kPlatformAndPlanViews);
}

// Uses the same message as SendExperimentStarted and differs only in the argument, which names the
// info view in place of the platform and plan views.
void CTrackAnalyzeForm::SendTrackAdded() {
  if (hub_ != nullptr) Q_EMIT hub_->WM_EXPERIMENT_STARTED(CMessageHub::kInfoView);
}

void CTrackAnalyzeForm::SendResultsChanged() {
  if (hub_ != nullptr) Q_EMIT hub_->WM_RESULTS_CHANGED();
}

// --- buttons and the channel menus ----------------------------------------------------

void CTrackAnalyzeForm::OnButton(int id) {
  // The picture buttons are not disabled when they do not apply; each case tests its own
  // condition, and a click that does not fit does nothing.
  switch (id) {
    case kPlay:
      loop_.Play();
      break;
    case kStopPlay:
      loop_.StopPlay();
      break;
    case kStartMenu: {
      // Only for a track that waits for its test.
      const std::string track = presenter_.SelectedTrackName();
      if (loop_.IsPlaying() && !track.empty() &&
          presenter_.GetTrackFormat(track) == CTrackTree::kNotTested)
        PopUp(start_menu_);
      break;
    }
    case kStopMenu:
      if (loop_.IsPlaying()) PopUp(stop_menu_);
      break;
    case kShowShapes:
      shapes_shown_ = !shapes_shown_;
      display_->ShowShapes(shapes_shown_);
      break;
    case kResample:
      // Asks for a source rather than for playback, unlike the start and stop menus, so this menu
      // does not depend on IsPlaying.
      if (loop_.GetSource() != CAcquisitionLoop::Source::None) PopUp(resample_menu_);
      break;
    case kCopyMenu:
      PopUp(copy_menu_);
      break;
    default:
      break;
  }
}

void CTrackAnalyzeForm::BuildChannelMenus() {
  // The entries are appended to menus that live as long as the page; a second run would add every
  // channel twice.
  if (menus_built_) return;
  menus_built_ = true;
  const CPlatform* platform = context_.CurrentPlatform();
  if (platform == nullptr) return;
  auto add = [this](QMenu* menu, int command, const QString& text) {
    QAction* action = menu->addAction(text);
    channel_actions_[command] = action;
    connect(action, &QAction::triggered, this, [this, command] { RunChannelCommand(command); });
  };
  const int n = platform->GetChannelCount();
  // With a single channel, starting or stopping all would equal starting or stopping that one, so
  // the two entries are left out.
  if (n > 1) {
    add(start_menu_, kStartAll, QStringLiteral("同时开始"));
    add(stop_menu_, kStopAll, QStringLiteral("同时结束"));
  }
  for (int i = 0; i < n; ++i) {
    std::string name;
    platform->GetChannelName(i, name);
    const QString text = QString::fromStdString(name);
    // The channel index is added to the base command, and RunChannelCommand subtracts it again:
    // the third channel's start entry is kStartChannel + 2 and comes back as index 2.
    add(start_menu_, kStartChannel + i, text);
    add(stop_menu_, kStopChannel + i, text);
    add(resample_menu_, kResampleChannel + i, text);
  }
  // New actions are enabled by default, so the controller's present states are applied straight
  // away.
  SetChannelMenus(controller_.GetMenuStates());
}

void CTrackAnalyzeForm::SetChannelMenus(const SChannelMenuStates& states) {
  auto enable = [this](int command, bool enabled) {
    // An entry that does not exist is skipped, such as the two for all channels when the platform
    // has one channel, or all of them before the menus are built.
    if (QAction* action = ChannelAction(command)) action->setEnabled(enabled);
  };
  enable(kStartAll, states.start_all_enabled);
  enable(kStopAll, states.stop_all_enabled);
  // The start list sets the number of rounds. The other two lists may be shorter, hence a bounds
  // test for each; entries beyond their end keep their state.
  for (std::size_t i = 0; i < states.start_enabled.size(); ++i) {
    const int c = static_cast<int>(i);
    enable(kStartChannel + c, states.start_enabled[i]);
    if (i < states.stop_enabled.size()) enable(kStopChannel + c, states.stop_enabled[i]);
    if (i < states.resample_enabled.size()) enable(kResampleChannel + c, states.resample_enabled[i]);
  }
}

void CTrackAnalyzeForm::RunChannelCommand(int command) {
  // The controller does nothing while nothing plays.
  if (command == kStartAll) {
    StartAll();
  } else if (command == kStopAll) {
    controller_.RequestStopAll();
  } else if (command >= kStartChannel && command < kStopChannel) {
    controller_.StartChannelTest(command - kStartChannel, presenter_.SelectedTrackName());
  } else if (command >= kStopChannel && command < kStartAll) {
    controller_.RequestStopChannel(command - kStopChannel);
  } else if (command >= kResampleChannel && command < kStartChannel) {
    controller_.ResampleChannelBackground(command - kResampleChannel);
  }
}

void CTrackAnalyzeForm::StartAll() {
  const std::string track = presenter_.SelectedTrackName();
  CTrackManager* tracks = context_.Tracks();
  const CPlatform* platform = context_.CurrentPlatform();
  // Needs a playing video, a selected track, the track manager and a platform. If one is missing,
  // no dialog appears.
  if (!loop_.IsPlaying() || track.empty() || tracks == nullptr || platform == nullptr) return;
  std::vector<std::string> channels;
  for (int i = 0; i < platform->GetChannelCount(); ++i) {
    std::string name;
    platform->GetChannelName(i, name);
    channels.push_back(name);
  }
  // The channels are passed in index order, together with the selected track and the tracks not
  // yet saved, for the dialog to pair. Cancelling starts no test.
  CStartAllDlg dialog(CStartAllPairing(channels, track, tracks->GetUnsavedTrackNames()), this);
  if (Prompt().RunModal(dialog) != QDialog::Accepted) return;
  controller_.StartAllChannelTests(dialog.Result());
}

// --- what the presenter asks -------------------------------------------------------------

bool CTrackAnalyzeForm::IsPlaying() const { return loop_.IsPlaying(); }

int CTrackAnalyzeForm::FrameWidth() const { return loop_.GetFrameWidth(); }

int CTrackAnalyzeForm::FrameHeight() const { return loop_.GetFrameHeight(); }

void CTrackAnalyzeForm::PrepareDisplay() { loop_.PrepareDisplay(); }

// An empty optional means the operator cancelled, which the caller can thus tell apart from any
// name that was entered.
std::optional<std::string> CTrackAnalyzeForm::AskTrackName(const std::string& proposed) {
  CAddTrackDlg dialog(QString::fromStdString(proposed), this);
  if (Prompt().RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.TrackName().toStdString();
}

void CTrackAnalyzeForm::EditAnimalAttributes(CAnimal& animal) {
  // Every edit is stored in the experiment's animal text at once.
  CEditAnimalFieldDlg dialog(&animal, this, context_.CurrentPlatform(), [this] {
    // Both are looked up at each store, not when the dialog opens. The dialog is told false when
    // either is missing or the update fails.
    CExperimentInfo* experiment = context_.CurrentExperiment();
    CExperimentResultTable* table = context_.ExperimentTable();
    return experiment != nullptr && table != nullptr &&
           experiment->UpdateAnimalInfo(*table, context_.AnimalGroups());
  });
  // The result is ignored because the edits are stored while the dialog is open; closing it has
  // nothing left to save or undo.
  Prompt().RunModal(dialog);
}

void CTrackAnalyzeForm::RunReplay(CTrackRecord& track) {
  CTrackManager* tracks = context_.Tracks();
  if (tracks == nullptr) return;
  CReplaySession::Services services{
      context_.TrackingContext(), *tracks, Prompt(),
      parts_.replay_detector ? parts_.replay_detector() : nullptr,
      // A re-test that stopped: the tracks changed; a stored one rewrites
      // the experiment's track list and the results.
      [this](CTrackRecord&, bool stored) {
        // Set for unstored tracks too, since their data changed as well. Only a stored track goes
        // on to the experiment's list and the message to other views.
        TracksModified();
        if (!stored) return;
        CExperimentInfo* experiment = context_.CurrentExperiment();
        CExperimentResultTable* table = context_.ExperimentTable();
        CTrackManager* manager = context_.Tracks();
        if (experiment != nullptr && table != nullptr && manager != nullptr)
          experiment->UpdateTrackRecordResult(*table, manager->CopyTrackIds());
        SendResultsChanged();
      }};
  // The services are moved into the dialog and must not be used after this line.
  CReplayTrackOrReTestRecordDlg dialog(&track, std::move(services), this);
  Prompt().RunModal(dialog);
}

void CTrackAnalyzeForm::ClearResults() {
  statistics_page_->ClearStatistics();
  state_page_->ClearChart();
}

void CTrackAnalyzeForm::ShowStatistics(CTrackAnalyzer& analyzer) {
  statistics_page_->ShowTrackStatistics(&analyzer);
}

void CTrackAnalyzeForm::ShowChart(CTrackRecord& track) { state_page_->ShowTrackChart(track); }

void CTrackAnalyzeForm::ShowTrackPicture(const cv::Mat& picture) { display_->DrawFrame(picture, 2); }

void CTrackAnalyzeForm::BlankPicture() { ClearPicture(); }

void CTrackAnalyzeForm::SetPlanNames(const std::vector<std::string>& names) {
  const QSignalBlocker blocker(plan_combo_);
  plan_combo_->clear();
  for (const std::string& name : names) plan_combo_->addItem(QString::fromStdString(name));
  // A combo box selects its first entry when it is filled from empty. Resetting to -1 leaves no
  // plan chosen, and ReadTestSettings then leaves the plan name at its default until one is
  // picked.
  plan_combo_->setCurrentIndex(-1);
}

void CTrackAnalyzeForm::SelectPlan(const std::string& name) {
  const int index = plan_combo_->findText(QString::fromStdString(name), Qt::MatchExactly);
  // A name that is not in the list leaves the present choice as it is.
  if (index < 0) return;
  const QSignalBlocker blocker(plan_combo_);
  plan_combo_->setCurrentIndex(index);
}

bool CTrackAnalyzeForm::CopyDisplayPicture() {
  if (QApplication::clipboard() == nullptr) return false;
  CopyWindowRectToClipboard(*display_, 0, 0, display_->width(), display_->height());
  return true;
}

bool CTrackAnalyzeForm::CopyResultsPicture() {
  // The panel's rectangle of the page less 20 pixels at the top, 10 at the
  // right and 30 at the bottom: the page shown, without its tabs.
  const QRect panel = result_panel_->geometry();
  // geometry() is in the page's coordinates, so the copy below is taken from the page and not from
  // the panel. A panel at 302, 554 of 616 by 238 gives the edges 302, 574, 908 and 762.
  const int left = panel.left();
  const int top = panel.top() + 20;
  const int right = panel.left() + panel.width() - 10;
  // Built from top and height because QRect's bottom() is the last row inside the rectangle, one
  // less than the edge meant here.
  const int bottom = panel.top() + panel.height() - 30;
  // A panel 10 wide or less, or 50 high or less, has nothing left after the margins, and the
  // caller gets false.
  if (QApplication::clipboard() == nullptr || right <= left || bottom <= top) return false;
  CopyWindowRectToClipboard(*this, left, top, right, bottom);
  return true;
}

void CTrackAnalyzeForm::ExportStatistics() { statistics_page_->ExportStatistics(); }

// --- what the acquisition loop asks ---------------------------------------------------------

void CTrackAnalyzeForm::StartPlaybackTimer(int period_ms) { playback_timer_->start(period_ms); }

void CTrackAnalyzeForm::StopPlaybackTimer() { playback_timer_->stop(); }

void CTrackAnalyzeForm::PrepareDisplay(const CPlatform& platform, int frame_width, int frame_height) {
  // Shapes and rulers are added below, so the old ones go first; otherwise those of an earlier
  // platform would stay on the picture.
  display_->ClearShapes();
  display_->ClearRulers();
  Label(kPlatformLabel)->setText(QString::fromStdString(platform.GetName()));
  display_->SetFrameSize(frame_width, frame_height);
  for (int i = 0; i < platform.GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    // A channel that cannot be fetched is passed over and the others are still shown. Ruler and
    // shape are tested separately, as a channel may have just one of them.
    if (!platform.GetChannel(i, channel) || !channel) continue;
    if (channel->GetRuler()) display_->AddRuler(channel->GetRuler());
    if (channel->GetShape()) display_->AddShape(channel->GetName(), channel->GetShape());
  }
}

void CTrackAnalyzeForm::SetFrameSize(int width, int height) { display_->SetFrameSize(width, height); }

void CTrackAnalyzeForm::ShowFrame(const unsigned char* pixels, int width, int height) {
  display_->DrawFrame(pixels, width, height, 0);
}

void CTrackAnalyzeForm::ShowTargetState(float start_s, float duration_s, int x, int y) {
  Label(kStartLabel)->setText(QString::fromStdString(FormatFixed(start_s, 2)));
  Label(kDurationLabel)->setText(QString::fromStdString(FormatFixed(duration_s, 2)));
  // Both at -1 means there is no position to show: x and y are blanked, while the two times above
  // are still updated. If only one is -1, both numbers are shown.
  if (x == -1 && y == -1) {
    Label(kXLabel)->clear();
    Label(kYLabel)->clear();
    return;
  }
  Label(kXLabel)->setText(QString::number(x));
  Label(kYLabel)->setText(QString::number(y));
}

void CTrackAnalyzeForm::SetVideoSourceText(const std::string& text) {
  Label(kSourceLabel)->setText(QString::fromStdString(text));
}

void CTrackAnalyzeForm::ClearRecordVideo() {
  record_video_ = 0;
  record_check_->setChecked(false);
}

void CTrackAnalyzeForm::ShowButtonPictures(bool playing) {
  for (const ButtonPictures& b : kPlayingButtons)
    buttons_[b.id]->setIcon(QIcon(SharedBitmap(playing ? b.playing : b.idle)));
}

void CTrackAnalyzeForm::ShowPlaying(bool playing) {
  ShowButtonPictures(playing);
  // The rest is needed only on stopping. The group and number labels keep their text here and are
  // emptied by ClearStateBox.
  if (playing) return;
  {
    // The inner braces end the blocking right after the clear, so the combo box sends its signals
    // again at once.
    const QSignalBlocker blocker(channel_combo_);
    channel_combo_->clear();
  }
  for (const int id : {kStartLabel, kDurationLabel, kXLabel, kYLabel}) Label(id)->clear();
}

void CTrackAnalyzeForm::ClearPicture() {
  display_->DrawFrame(nullptr, 0, 0, 0);
  // The empty frame clears the display widget only; this also repaints the coloured area around
  // it.
  update(VideoArea());
}

// --- what the tests on the channels ask ------------------------------------------------------

SChannelTestSettings CTrackAnalyzeForm::ReadTestSettings() {
  SChannelTestSettings settings;
  // Without a chosen plan the index is -1, and plan_name keeps its default.
  if (plan_combo_->currentIndex() >= 0) settings.plan_name = plan_combo_->currentText().toStdString();
  settings.adapt_time_s = adapt_time_s_;
  settings.record_video = record_video_ != 0;
  settings.user_folder = context_.UserFolder();
  settings.experiment_name = context_.ExperimentName();
  return settings;
}

void CTrackAnalyzeForm::SetTrackItemState(const std::string& track_name, int state) {
  // Goes to the presenter and not straight to the tree widget, because the presenter's
  // GetTrackFormat later decides whether the start menu opens for this track.
  presenter_.SetTrackFormat(track_name, state);
}

void CTrackAnalyzeForm::SetChannelOptions(const std::vector<std::string>& names, int selected) {
  const QSignalBlocker blocker(channel_combo_);
  channel_combo_->clear();
  for (const std::string& name : names) channel_combo_->addItem(QString::fromStdString(name));
  // Set explicitly because adding the first name already selects entry 0; -1 leaves no channel
  // selected.
  channel_combo_->setCurrentIndex(selected);
}

void CTrackAnalyzeForm::ShowAnimal(const std::string& group, int number) {
  Label(kGroupLabel)->setText(QString::fromStdString(group));
  Label(kNumberLabel)->setText(QString::number(number));
}

void CTrackAnalyzeForm::ClearStateBox() {
  for (const int id : {kGroupLabel, kNumberLabel, kStartLabel, kDurationLabel, kXLabel, kYLabel})
    Label(id)->clear();
}

std::string CTrackAnalyzeForm::SelectedTrackName() { return presenter_.SelectedTrackName(); }

void CTrackAnalyzeForm::ShowTrackResults(CTrackRecord& track, CTrackAnalyzer& analyser) {
  ShowStatistics(analyser);
  ShowChart(track);
}

void CTrackAnalyzeForm::ClearTrackResults() { ClearResults(); }

void CTrackAnalyzeForm::ResultsChanged() { SendResultsChanged(); }

void CTrackAnalyzeForm::TracksModified() {
  // Or-ed in, so that other modifications already marked are kept.
  flags_.modified_flags |= CTrackAnalyzePresenter::kTracksModified;
}

void CTrackAnalyzeForm::SetAcquisitionRunning(bool running) { flags_.acquisition_running = running; }

// Puts the report off until control is back in the event loop, so a message box cannot open in the
// middle of the step that failed. The text is copied into the call because the caller's string may
// be gone by then.
void CTrackAnalyzeForm::CAfterStepSink::Report(const std::string& text) {
  // The page is the context: nothing is shown once it is gone.
  QTimer::singleShot(0, context_, [this, text] { target_.Report(text); });
}

// Returns at once and makes the call a single time from the event loop. There is no handle to
// cancel it, so the function passed in should check whether it still applies.
void CTrackAnalyzeForm::RunLater(std::chrono::milliseconds delay, std::function<void()> call) {
  // The page is the timer's context: the call never comes after it is gone.
  QTimer::singleShot(delay, this, std::move(call));
}
