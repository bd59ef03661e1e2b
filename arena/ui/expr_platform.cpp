/*
 * Builds the platform settings window: a tree of pages on the left, the video display on the
 * right, and small adapters that tie them to the presenter. Input from the pages, buttons,
 * display, timers and message hub is passed to the presenter, which answers through the view
 * methods here and through the Host, DisplayLink and Dialogs adapters. Tree items and their pages
 * are made together by BuildTree and dropped together by DeleteTree, so item pointers hold only
 * between the two. Tree signals are blocked while code changes the tree, so that
 * OnSelectionChanged answers the operator's moves.
 */
#include "arena/ui/expr_platform.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <array>

#include "arena/platform_display.h"
#include "arena/ui/my_tree_ctrl.h"
#include "arena/ui/my_video_display_window.h"
#include "arena/ui/platform_dialogs.h"
#include "arena/ui/platform_pages.h"
#include "camera/camera_frame_source.h"
#include "external/sightrel.h"
#include "model/animal_field.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "storage/platform_manager.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

// The seventeen pictures of the tree, by image index, from the view's
// shared bitmaps.
constexpr std::array<int, 17> kTreeImageIds = {141, 143, 145, 146, 147, 148, 150, 151, 152,
                                               153, 159, 160, 161, 162, 163, 168, 266};
// Positions in kTreeImageIds, not picture ids: kRulerImage 9 is picture 153. Reordering that array
// changes what the items show, so both have to change together.
enum TreeImage {
  kRootImage = 0,
  kSourceImage = 1,
  kAlgorithmImage = 2,
  kChannelImage = 3,
  kContourImage = 4,
  kRulerImage = 9,
  kTrackParamImage = 10,
  kStatesImage = 12,
  kFieldsImage = 14,
};
// Fields found by BuildTree get the first picture, a field added to a tree already shown gets the
// second; the next BuildTree gives that field the first one too.
constexpr int kStoredFieldImage = 10;
constexpr int kAddedFieldImage = 14;

struct ButtonSpec {
  int id;
  int bitmap;
  const char* tip;
};
// In their order from the left.
constexpr ButtonSpec kButtons[] = {
    {1013, 268, "加载平台"}, {1014, 276, "保存平台"}, {1017, 290, "新建平台"}, {1018, 293, "删除平台"}};

constexpr QColor kBackground(156, 237, 232);
constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;

// A rectangle from its left, top, right and bottom edges (right and bottom
// outside).
QRect Edges(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

QString Text(const std::string& text) { return QString::fromStdString(text); }

QPixmap ButtonPicture(int id) {
  const QPixmap& shared = SharedBitmap(id);
  return shared.isNull() ? ResourcePicture(id) : shared;
}

}  // namespace

// --- the program's objects ------------------------------------------------------

class CExprPlatform::Host final : public IPlatformViewHost {
 public:
  explicit Host(CMessageHub* hub) : hub_(hub) {}

  CPlatform* GetCurrentPlatform() override { return g_pCurPlatform; }
  void SetCurrentPlatform(std::unique_ptr<CPlatform> platform) override {
    // release gives up ownership, so from here on the platform belongs to ReplaceCurrentPlatform;
    // an empty pointer arrives there as null.
    ReplaceCurrentPlatform(platform.release());
  }
  CSightrel* GetDetector(int index) override { return index == 0 ? g_pDetector1 : g_pDetector2; }
  void CreateDetectors() override {
    DeleteDetectors();
    g_pDetector1 = new CSightrel();
    g_pDetector2 = new CSightrel();
  }
  void DeleteDetectors() override {
    delete g_pDetector1;
    // Nulled so that GetDetector reports no detector and a second DeleteDetectors, as in
    // CreateDetectors, deletes nothing twice.
    g_pDetector1 = nullptr;
    delete g_pDetector2;
    g_pDetector2 = nullptr;
  }
  int GetExperimentMode() override { return g_nExperimentMode; }
  bool IsExperimentStarted() override { return g_bExperimentStarted; }
  int& PlatformModifiedFlags() override { return g_nPlatformModifiedFlags; }
  void AddModifiedFlags(int bits) override { g_nModifiedFlags |= bits; }
  CExperimentInfo* GetCurrentExperiment() override { return g_pCurExperiment; }
  CPlatformManager* GetPlatformManager() override { return g_pPlatformManager; }
  CTrackManager* GetTrackManager() override { return g_pTrackManager; }
  CExperimentResultTable* GetExperimentTable() override { return g_pExperimentResultTable; }
  CPlatformChangeFlags* GetChangeFlags() override { return g_pPlatformChangeFlags; }
  CCameraFrameSource* GetCamera() override { return g_pCameraSource; }
  void FieldColumnsChanged(int what) override {
    // hub_ is a QPointer, so this test covers a view made without a hub as well as a hub destroyed
    // since.
    if (hub_ != nullptr) Q_EMIT hub_->WM_FIELD_COLUMNS_CHANGED(what);
  }
  void AnimalFieldsChanged() override {
    if (hub_ != nullptr) Q_EMIT hub_->WM_ANIMAL_FIELDS_CHANGED();
  }
  void StateThresholdsChanged() override {
    if (hub_ != nullptr) Q_EMIT hub_->WM_STATE_THRESHOLDS_CHANGED();
  }

 private:
  QPointer<CMessageHub> hub_;
};

// Passes display calls on unchanged. The window is a child of the view and dies in the QWidget
// destructor, after the view's own members, so the reference held here outlasts the link.
class CExprPlatform::DisplayLink final : public IPlatformDisplay {
 public:
  explicit DisplayLink(CMyVideoDisplayWindow& window) : window_(window) {}

  void SetFrameSize(int width, int height) override { window_.SetFrameSize(width, height); }
  void DrawFrame(const unsigned char* pixels, int width, int height, int busy) override {
    window_.DrawFrame(pixels, width, height, busy);
  }
  void ClearFrame() override { window_.ClearFrame(); }
  void AddShape(const std::string& channel, const CCountedPtr<CRegionShape>& shape) override {
    window_.AddShape(channel, shape);
  }
  void AddRuler(const CCountedPtr<CRulerElement>& ruler) override { window_.AddRuler(ruler); }
  bool RemoveShape(const std::string& channel, const std::string& title) override {
    return window_.RemoveShape(channel, title);
  }
  void RemoveRuler(const std::string& name) override { window_.RemoveRuler(name); }
  void ClearShapes() override { window_.ClearShapes(); }
  void ClearRulers() override { window_.ClearRulers(); }
  void SelectShape(const std::string& channel, const std::string& title) override {
    window_.SelectShape(channel, title);
  }
  void SelectRuler(const std::string& name) override { window_.SelectRuler(name); }
  void DeselectAll() override { window_.DeselectAll(); }
  bool FindVideoContour(const std::string& channel, CCountedPtr<CRegionShape>& shape) override {
    return window_.FindVideoContour(channel, shape);
  }
  void SetEditingLocked(bool locked) override { window_.SetEditLocked(locked); }
  // update only queues a paint event, so several repaints asked for in one pass of the event loop
  // are painted once.
  void Repaint() override { window_.update(); }

 private:
  CMyVideoDisplayWindow& window_;
};

// Each dialog lives on the stack for one call, so its input is copied into the result before it
// goes; any ending but Accepted gives nullopt.
class CExprPlatform::Dialogs final : public IPlatformDialogs {
 public:
  explicit Dialogs(QWidget* owner) : owner_(owner) {}

  std::optional<std::string> AskNewPlatformName(bool save_as) override {
    // The stored names are read afresh for every call, so a platform saved since the last dialog
    // takes part in the duplicate check.
    CNewPlatformDlg dialog(StoredNames(), save_as, owner_);
    if (Prompt().RunModal(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Name();
  }
  std::optional<std::string> AskPlatformToLoad() override {
    COpenPlatformDlg dialog(StoredNames(), owner_);
    if (Prompt().RunModal(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.Name();
  }
  std::optional<AnimalFieldInput> AskAnimalField() override {
    CAnimalFieldInputDlg dialog(owner_);
    if (Prompt().RunModal(dialog) != QDialog::Accepted) return std::nullopt;
    return AnimalFieldInput{dialog.Name(), dialog.Type(), dialog.Unit(), dialog.Remark()};
  }

 private:
  static std::vector<std::string> StoredNames() {
    return g_pPlatformManager != nullptr ? g_pPlatformManager->GetPlatformNames()
                                         : std::vector<std::string>{};
  }
  QWidget* owner_;
};

// The prompt service installed at the time of each call (tests install
// theirs after the view may have been made).
class CExprPlatform::ForwardingPrompt final : public IPromptService {
 public:
  void ShowMessage(const std::string& caption, const std::string& text, PromptIcon icon) override {
    Prompt().ShowMessage(caption, text, icon);
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    return Prompt().AskYesNo(caption, text);
  }
  std::optional<std::filesystem::path> AskOpenFile(const FileDialogRequest& request) override {
    return Prompt().AskOpenFile(request);
  }
  std::optional<std::filesystem::path> AskSaveFile(const FileDialogRequest& request) override {
    return Prompt().AskSaveFile(request);
  }
};

// --- construction and layout ------------------------------------------------------

CExprPlatform::CExprPlatform(QWidget* parent, CMessageHub* hub) : QWidget(parent) {
  setObjectName(QStringLiteral("expr_platform"));
  tree_ = new CMyTreeCtrl(this);
  tree_->setObjectName(QStringLiteral("platform_tree"));  // 1012
  QList<QIcon> images;
  for (const int id : kTreeImageIds) images.push_back(QIcon(ResourcePicture(id)));
  tree_->SetImageList(images);
  tree_->setIconSize(QSize(16, 16));
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A right click neither selects nor shows a page: it only makes the item
  // current and may pop a menu up.
  tree_->setContextMenuPolicy(Qt::PreventContextMenu);
  // Mouse events of a scroll area reach its viewport, not the tree itself, so the filter that
  // catches right clicks has to sit there.
  tree_->viewport()->installEventFilter(this);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });

  display_ = new CMyVideoDisplayWindow(this);  // 1011
  display_->setObjectName(QStringLiteral("video_display"));
  CreateButtons();

  host_ = std::make_unique<Host>(hub);
  display_link_ = std::make_unique<DisplayLink>(*display_);
  dialogs_ = std::make_unique<Dialogs>(this);
  prompt_ = std::make_unique<ForwardingPrompt>();
  IExprPlatformView& view = *this;
  // Built last of the helpers because it keeps references to them, and after the tree and the
  // display, which its calls on the view reach.
  presenter_ = std::make_unique<CExprPlatformPresenter>(*host_, view, *display_link_, *dialogs_, *prompt_);

  for (int id = 0; id < 2; ++id) {
    // Each timer reports the id it was made with: 0 plays a file, 1 the camera. Precise timers
    // matter here, since a coarse one may stray by 5 percent, 2.5 ms of the camera's 50 ms.
    timers_[id] = new QTimer(this);
    timers_[id]->setTimerType(Qt::PreciseTimer);
    connect(timers_[id], &QTimer::timeout, this, [this, id] { presenter_->OnTimer(id); });
  }
  connect(display_, &CMyVideoDisplayWindow::WM_RULER_CHANGED, this,
          [this] { presenter_->OnDisplayRulerChanged(); });
  connect(display_, &CMyVideoDisplayWindow::WM_SHAPE_CHANGED, this,
          [this](int role) { presenter_->OnShapeChanged(role); });
  connect(display_, &CMyVideoDisplayWindow::WM_EDIT_REFUSED, this, [this] { presenter_->OnEditRefused(); });
  if (hub != nullptr) {
    connect(hub, &CMessageHub::WM_TAB_CHANGED, this, [this](int page) { presenter_->OnTabChanged(page); });
    connect(hub, &CMessageHub::WM_EXPERIMENT_OPENED, this, [this] { presenter_->OnExperimentOpened(); });
    connect(hub, &CMessageHub::WM_EXPERIMENT_STARTED, this, [this](int receivers) {
      // receivers is a set of bits: the notice is acted on when it shares at least one with
      // kPlatformAndPlanViews and ignored otherwise.
      if (receivers & CMessageHub::kPlatformAndPlanViews) presenter_->OnExperimentStarted();
    });
  }

  // The default page is a child of the view and belongs to no tree item, so DeleteTree leaves it
  // alone and ShowDefaultPage can bring it back.
  default_page_ = new CPlatformDiscriptionDlg(this);
  default_page_->setObjectName(QStringLiteral("default_page"));
  resize(1280, 900);
  // The resize above sends no event while the widget is hidden, so the layout is run by hand;
  // ShowPageWidget then needs the page_area_ it computes.
  LayoutControls();
  ShowPageWidget(default_page_);
}

CExprPlatform::~CExprPlatform() {
  // Stopping comes first, while the presenter, the timers, the display and the pages it may call
  // on still exist.
  presenter_->StopVideoSource();
  // The tree's pages go with the tree; no item may outlive its pointers.
  tree_->DeleteAll();
}

void CExprPlatform::CreateButtons() {
  for (const ButtonSpec& spec : kButtons) {
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("button%1").arg(spec.id));
    button->setIcon(QIcon(ButtonPicture(spec.bitmap)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(QString::fromUtf8(spec.tip));
    button->setFlat(true);
    buttons_[spec.id] = button;
  }
  // The loop above must have filled buttons_: for a missing id, operator[] would insert a null
  // button and the click would lead nowhere.
  connect(buttons_[1013], &QPushButton::clicked, this, [this] { presenter_->OnLoadPlatform(); });
  connect(buttons_[1014], &QPushButton::clicked, this, [this] { presenter_->OnSavePlatform(); });
  connect(buttons_[1017], &QPushButton::clicked, this, [this] { presenter_->OnNewPlatform(); });
  connect(buttons_[1018], &QPushButton::clicked, this, [this] { presenter_->OnDeletePlatform(); });
  left_bar_ = new QPushButton(this);  // 1019
  right_bar_ = new QPushButton(this);  // 1023
  left_bar_->setEnabled(false);
  right_bar_->setEnabled(false);
}

CMyModelDialog* CExprPlatform::ShownPage() const { return shown_page_.data(); }

CStatesThreshDlg* CExprPlatform::StatePage() const { return state_page_.data(); }

QPushButton* CExprPlatform::Button(int id) const {
  const auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

// Splits the window at 30 percent of its width and the left part at 40 percent of its height. At
// 1280 x 900 the upright divide l is 384 and the level one t is 360; the tree lies above t, the
// settings page below it.
void CExprPlatform::LayoutControls() {
  const int w = width();
  const int h = height();
  const int l = static_cast<int>(0.3 * w);
  const int t = static_cast<int>(0.4 * h);
  title_platform_ = Edges(1, 1, l - 2, 30);
  title_video_ = Edges(l + 2, 1, w - 1, 30);
  vertical_line_ = Edges(l - 2, 1, l + 2, h - 1);
  horizontal_line_ = Edges(1, t - 1, l - 1, t + 1);
  int x = 1;
  for (const ButtonSpec& spec : kButtons) {
    // Each button is 27 wide but the step is 25, so neighbours overlap by 2 pixels: 1 to 28, then
    // 26 to 53.
    buttons_[spec.id]->setGeometry(Edges(x, 30, x + 27, 55));
    x += 25;
  }
  left_bar_->setGeometry(Edges(100, 30, l - 1, 55));
  tree_->setGeometry(Edges(1, 56, l - 5, t - 2));
  right_bar_->setGeometry(Edges(l + 2, 30, w - 1, 55));
  // Centres the display in the space right of the divide. At 1280 x 900 that space runs from 386
  // to 1279, leaves 253 beside the 640 pixels, and puts the display at x 386 + 126 = 512; below,
  // 536 is the top margin 56 plus the height 480, which gives y 56 + 181 = 237.
  const int display_x = (l + 2) + ((w - 1) - (l + 2) - kDisplayWidth) / 2;
  const int display_y = 56 + ((h - 1) - 536) / 2;
  display_->setGeometry(display_x, display_y, kDisplayWidth, kDisplayHeight);
  display_->SetDisplaySize(kDisplayWidth, kDisplayHeight);
  title_settings_ = Edges(1, t + 2, l - 2, t + 32);
  page_area_ = Edges(1, t + 32, l - 2, h - 1);
  if (shown_page_) shown_page_->setGeometry(page_area_);
  // The titles and separators are not widgets; paintEvent draws them from the rectangles set here,
  // so they need a repaint to move.
  update();
}

void CExprPlatform::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls();
}

void CExprPlatform::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  // Falls back to a fixed gold while the shared brush has no style, since filling with such a
  // brush would leave the title boxes blank.
  const QBrush gold = g_hbrGold.style() == Qt::NoBrush ? QBrush(QColor(0xEE, 0xBA, 0x2D)) : g_hbrGold;
  QFont font = g_fontPageTitle;
  if (font.pixelSize() <= 0) font.setPixelSize(24);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const std::pair<QRect, const char*> titles[] = {
      {title_platform_, "实验平台"}, {title_video_, "视频"}, {title_settings_, "设置"}};
  for (const auto& [box, text] : titles) {
    painter.fillRect(box, gold);
    painter.drawText(box.adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(text));
  }
  // The etched separators.
  painter.setPen(QColor(110, 150, 150));
  painter.drawLine(vertical_line_.center().x(), vertical_line_.top(), vertical_line_.center().x(),
                   vertical_line_.bottom());
  painter.drawLine(horizontal_line_.left(), horizontal_line_.center().y(), horizontal_line_.right(),
                   horizontal_line_.center().y());
  // The white lines lie one pixel right of and below the dark ones, which makes the separators
  // look cut into the background.
  painter.setPen(Qt::white);
  painter.drawLine(vertical_line_.center().x() + 1, vertical_line_.top(), vertical_line_.center().x() + 1,
                   vertical_line_.bottom());
  painter.drawLine(horizontal_line_.left(), horizontal_line_.center().y() + 1, horizontal_line_.right(),
                   horizontal_line_.center().y() + 1);
}

// --- pages and the tree ---------------------------------------------------------------

void CExprPlatform::ShowPageWidget(CMyModelDialog* page) {
  if (page == nullptr) return;
  if (shown_page_ && shown_page_ != page) shown_page_->hide();
  page->setGeometry(page_area_);
  page->show();
  page->raise();
  shown_page_ = page;
}

void CExprPlatform::ShowPage(QTreeWidgetItem* item) {
  if (item == nullptr) return;
  {
    // Blocked so that setCurrentItem does not run OnSelectionChanged, which would also change the
    // display's selection; the item and page are set by hand below.
    const QSignalBlocker blocker(tree_);
    tree_->setCurrentItem(item);
  }
  current_item_ = item;
  ShowPageWidget(tree_->FindPage(item));
}

void CExprPlatform::OnSelectionChanged() {
  QTreeWidgetItem* item = tree_->currentItem();
  if (item == nullptr) return;
  current_item_ = item;
  ShowPageWidget(tree_->FindPage(item));
  const int level = CMyTreeCtrl::GetItemLevel(item);
  // With the root at level 0, channel items and animal fields are both at level 2, so
  // current_channel_item_ can hold a field. A channel item leaves the display's selection as it
  // is; levels 0 and 1 clear it.
  if (level == 2) {
    current_channel_item_ = item;
  } else if (level == 3 && item->parent() != nullptr) {
    current_channel_item_ = item->parent();
    const std::string channel = item->parent()->text(0).toStdString();
    if (item->text(0) == QString::fromUtf8(kRulerText)) {
      presenter_->SelectChannelRuler(channel);
    } else if (item->text(0) == QString::fromUtf8(CChannel::kContourTitle)) {
      presenter_->SelectChannelShape(channel, CChannel::kContourTitle);
    }
  } else {
    presenter_->DeselectAll();
  }
}

QTreeWidgetItem* CExprPlatform::InsertItem(const QString& text, int image, CMyModelDialog* page,
                                           QTreeWidgetItem* parent) {
  return tree_->InsertItemWithPage(text, image, image, page, parent);
}

// Accepts a null parent, so a lookup such as ChildOf(ChannelItem(name), text) ends in null when
// the channel has no item.
QTreeWidgetItem* CExprPlatform::ChildOf(QTreeWidgetItem* parent, const char* text) const {
  return parent != nullptr ? tree_->FindChildByText(parent, QString::fromUtf8(text)) : nullptr;
}

QTreeWidgetItem* CExprPlatform::ChannelItem(const QString& name) const {
  return channels_item_ != nullptr ? tree_->FindChildByText(channels_item_, name) : nullptr;
}

CChannelDiscriptionDlg* CExprPlatform::ChannelPage(const std::string& channel_name) const {
  return qobject_cast<CChannelDiscriptionDlg*>(tree_->FindPage(ChannelItem(Text(channel_name))));
}

void CExprPlatform::InsertChannelChildren(QTreeWidgetItem* channel_item, const CChannel& channel,
                                          int algorithm) {
  const QString name = Text(channel.GetName());
  int left = 0, top = 0, width = 0, height = 0;
  const CCountedPtr<CRegionShape> contour = channel.GetShape();
  // Only a rectangle has numbers to show; for another shape or none the cast gives null and the
  // page starts with zeros. The edges are read after Normalize, so the page shows the normalized
  // ones.
  if (auto* rect = dynamic_cast<CRectRegionShape*>(contour.Get())) {
    rect->Normalize();
    left = rect->GetLeft();
    top = rect->GetTop();
    width = rect->GetWidth();
    height = rect->GetHeight();
  }
  InsertItem(QString::fromUtf8(CChannel::kContourTitle), kContourImage,
             new CContourParamDlg(this, left, top, width, height), channel_item);
  auto* ruler = new CRulerSettingDlg(this, name, channel.CalibrationValue);
  connect(ruler, &CRulerSettingDlg::WM_RULER_CHANGED, this, [this](const QString& channel_name, int mm) {
    presenter_->OnRulerLengthChanged(channel_name.toStdString(), mm);
  });
  InsertItem(QString::fromUtf8(kRulerText), kRulerImage, ruler, channel_item);
  auto* thresholds = new CTrackThreshDlg(this, name, algorithm, channel.HighThreshold, channel.LowThreshold);
  connect(thresholds, &CTrackThreshDlg::WM_GREY_THRESHOLD_CHANGED, this,
          [this](const QString& channel_name, int which, int value) {
            presenter_->OnGreyThresholdChanged(channel_name.toStdString(), which, value);
          });
  connect(thresholds, &CTrackThreshDlg::WM_SAMPLE_BACKGROUND, this,
          [this](const QString& channel_name) { presenter_->OnSampleBackground(channel_name.toStdString()); });
  InsertItem(QString::fromUtf8(kTrackParamText), kTrackParamImage, thresholds, channel_item);
}

// fields_item_ must be set before this is called, because a null parent is how BuildTree asks for
// a root item.
QTreeWidgetItem* CExprPlatform::InsertFieldItem(const CAnimalField& field, int image) {
  auto* page = new CAnimalFieldDlg(this, Text(field.GetName()), field.GetType(), Text(field.GetUnit()),
                                   Text(field.GetDescription()));
  return InsertItem(Text(field.GetName()), image, page, fields_item_);
}

void CExprPlatform::BuildTree(const CPlatform& platform) {
  DeleteTree();
  // Inserting items can change the tree's current item. Blocked, that runs no OnSelectionChanged
  // on a half-built tree; this method therefore shows no page, which is left to a later call such
  // as ShowRootPage.
  const QSignalBlocker blocker(tree_);
  const QString name = Text(platform.GetName());
  root_ = InsertItem(name, kRootImage, new CNewPlatformDiscriptionDlg(this, name), nullptr);

  QStringList cameras;
  if (g_pCameraSource != nullptr) {
    for (const std::string& camera : g_pCameraSource->GetCameraNames()) cameras.push_back(Text(camera));
  }
  auto* source = new CVideoSourceDlg(this, platform.VideoSourceType, cameras);
  connect(source, &CVideoSourceDlg::WM_VIDEO_SOURCE_SELECTED, this,
          [this, source](int kind, int camera, const QString& path) {
            // The page only asks; the presenter tries to open the source, and its answer goes back
            // to the same page. source is the sender of the signal, so it exists whenever this
            // runs.
            source->ShowSourceTaken(presenter_->OnVideoSourceSelected(kind, camera, path.toStdString()));
          });
  source_item_ = InsertItem(QString::fromUtf8(kSourceText), kSourceImage, source, root_);

  auto* algorithm = new CTrackParamDlg(this, platform.Arithmetic, platform.ElecBandWidthThresh,
                                       platform.MouseWidthMin, platform.MouseWidthMax,
                                       platform.MouseHeightMin, platform.MouseHeightMax);
  connect(algorithm, &CTrackParamDlg::WM_ALGORITHM_CHANGED, this,
          [this](int a) { presenter_->OnAlgorithmChanged(a); });
  connect(algorithm, &CTrackParamDlg::WM_FENCE_BAND_CHANGED, this,
          [this](int band) { presenter_->OnFenceBandChanged(band); });
  connect(algorithm, &CTrackParamDlg::WM_TARGET_SIZE_CHANGED, this,
          [this](int w0, int w1, int h0, int h1) { presenter_->OnTargetSizeChanged(w0, w1, h0, h1); });
  algorithm_item_ = InsertItem(QString::fromUtf8(kAlgorithmText), kAlgorithmImage, algorithm, root_);

  channels_item_ =
      InsertItem(QString::fromUtf8(kChannelsText), kChannelImage, new CChannelUsageDlg(this), root_);
  // All sixteen channel items are made whether or not the platform has the channel, so that a
  // check box exists to add it; only a present channel gets the three child pages.
  for (int n = 1; n <= 16; ++n) {
    const QString channel_name = QStringLiteral("通道%1").arg(n);
    CCountedPtr<CChannel> channel;
    const bool present = platform.FindChannel(channel_name.toStdString(), channel);
    auto* page = new CChannelDiscriptionDlg(this, channel_name, present);
    connect(page, &CChannelDiscriptionDlg::WM_CHANNEL_ENABLED, this,
            [this](const QString& enabled, bool checked) {
              presenter_->OnChannelEnabled(enabled.toStdString(), checked);
            });
    QTreeWidgetItem* item = InsertItem(channel_name, kChannelImage, page, channels_item_);
    if (present) {
      InsertChannelChildren(item, *channel, platform.Arithmetic);
      item->setExpanded(true);
    }
  }
  channels_item_->setExpanded(true);

  auto* states = new CStatesThreshDlg(this, platform.StateContinuesThresh, platform.MobilityThreshold,
                                      platform.AreaMobilityThreshold);
  connect(states, &CStatesThreshDlg::WM_STATE_DURATION_CHANGED, this,
          [this](int ms) { presenter_->OnStateDurationChanged(ms); });
  connect(states, &CStatesThreshDlg::WM_MOBILITY_THRESHOLD_CHANGED, this,
          [this](int v) { presenter_->OnMobilityThresholdChanged(v); });
  connect(states, &CStatesThreshDlg::WM_AREA_THRESHOLD_CHANGED, this,
          [this](int v) { presenter_->OnAreaThresholdChanged(v); });
  states_item_ = InsertItem(QString::fromUtf8(kStatesText), kStatesImage, states, root_);
  state_page_ = states;

  fields_item_ =
      InsertItem(QString::fromUtf8(kFieldsText), kFieldsImage, new CAnimalFieldDiscriptionDlg(this), root_);
  for (int i = 0; i < platform.GetAnimalFieldCount(); ++i) {
    if (const CAnimalField* field = platform.GetAnimalFieldPtr(i)) InsertFieldItem(*field, kStoredFieldImage);
  }
  fields_item_->setExpanded(true);
  root_->setExpanded(true);
}

void CExprPlatform::DeleteTree() {
  {
    // Deleting the current item would make the tree report a new current one, and
    // OnSelectionChanged would then work with items about to go.
    const QSignalBlocker blocker(tree_);
    tree_->DeleteAll();
  }
  // Cleared because ShowPage, ChannelItem, AddAnimalFieldItem and others take null to mean that
  // there is no tree; a stale pointer would pass their tests.
  root_ = source_item_ = algorithm_item_ = channels_item_ = states_item_ = fields_item_ = nullptr;
  current_item_ = current_channel_item_ = nullptr;
  state_page_ = nullptr;
}

void CExprPlatform::ShowDefaultPage() { ShowPageWidget(default_page_); }

void CExprPlatform::ShowRootPage() { ShowPage(root_); }

void CExprPlatform::SetRootName(const std::string& name) {
  if (root_ == nullptr) return;
  root_->setText(0, Text(name));
  if (auto* page = qobject_cast<CNewPlatformDiscriptionDlg*>(tree_->FindPage(root_))) page->SetName(Text(name));
}

void CExprPlatform::AddChannelPages(const CChannel& channel, int algorithm) {
  QTreeWidgetItem* item = ChannelItem(Text(channel.GetName()));
  // Existing children mean the pages are already there, so a repeated call adds no second set.
  if (item == nullptr || item->childCount() > 0) return;
  const QSignalBlocker blocker(tree_);
  InsertChannelChildren(item, channel, algorithm);
  item->setExpanded(true);
}

void CExprPlatform::RemoveChannelPages(const std::string& channel_name) {
  QTreeWidgetItem* item = ChannelItem(Text(channel_name));
  if (item == nullptr) return;
  const QSignalBlocker blocker(tree_);
  bool showing_child = false;
  // Child 0 is taken each time because deleting it moves the others up. The page is compared and
  // removed while its item still exists, since FindPage looks it up by the item; current_item_ is
  // cleared before it would dangle.
  while (item->childCount() > 0) {
    QTreeWidgetItem* child = item->child(0);
    if (child == current_item_) current_item_ = nullptr;
    if (shown_page_ && shown_page_ == tree_->FindPage(child)) showing_child = true;
    tree_->RemovePage(child);
    delete child;
  }
  if (showing_child || current_item_ == nullptr) ShowPage(item);
}

void CExprPlatform::SetChannelChecked(const std::string& channel_name, bool checked) {
  if (CChannelDiscriptionDlg* page = ChannelPage(channel_name)) page->SetChecked(checked);
}

void CExprPlatform::LockChannelChecks() {
  for (int n = 1; n <= 16; ++n) {
    if (CChannelDiscriptionDlg* page = ChannelPage("通道" + std::to_string(n))) page->LockCheck();
  }
}

void CExprPlatform::AddAnimalFieldItem(const CAnimalField& field) {
  if (fields_item_ == nullptr) return;
  QTreeWidgetItem* item = nullptr;
  {
    // The inner scope ends the block before ShowPage, which selects the new item under a block of
    // its own.
    const QSignalBlocker blocker(tree_);
    item = InsertFieldItem(field, kAddedFieldImage);
    fields_item_->setExpanded(true);
  }
  ShowPage(item);
}

void CExprPlatform::RemoveAnimalFieldItem(const std::string& name) {
  QTreeWidgetItem* item = fields_item_ != nullptr ? tree_->FindChildByText(fields_item_, Text(name)) : nullptr;
  // Moves the tree and page area to the parent before the field's item and page are deleted; it
  // happens even if no such field item was found.
  ShowPage(fields_item_);
  if (item == nullptr) return;
  const QSignalBlocker blocker(tree_);
  // OnSelectionChanged stores any item of level 2 here, fields included, so the pointer must be
  // dropped before its item is deleted.
  if (current_channel_item_ == item) current_channel_item_ = nullptr;
  tree_->DeleteItemTree(item);
}

void CExprPlatform::ShowContour(const std::string& channel_name, int left, int top, int width, int height) {
  QTreeWidgetItem* contour = ChildOf(ChannelItem(Text(channel_name)), CChannel::kContourTitle);
  if (auto* page = qobject_cast<CContourParamDlg*>(tree_->FindPage(contour))) {
    page->SetRect(left, top, width, height);
  }
}

void CExprPlatform::SetThreshPagesAlgorithm(int algorithm) {
  if (channels_item_ == nullptr) return;
  for (int i = 0; i < channels_item_->childCount(); ++i) {
    // Channels that are not enabled have no child pages, so for them params is null.
    QTreeWidgetItem* params = ChildOf(channels_item_->child(i), kTrackParamText);
    if (auto* page = qobject_cast<CTrackThreshDlg*>(tree_->FindPage(params))) page->SetAlgorithm(algorithm);
  }
}

void CExprPlatform::ClearCharts() {
  if (state_page_) state_page_->ClearCharts();
}

void CExprPlatform::AddDistanceValue(int value) {
  if (state_page_) state_page_->AddDistanceValue(value);
}

void CExprPlatform::AddAreaValue(int value) {
  if (state_page_) state_page_->AddAreaValue(value);
}

void CExprPlatform::StartTimer(int id, int period_ms) {
  // Only ids 0 and 1 were given a timer in the constructor, so any other id is ignored; start on a
  // running timer begins the new period at once.
  if (id == 0 || id == 1) timers_[id]->start(period_ms);
}

void CExprPlatform::KillTimer(int id) {
  if (id == 0 || id == 1) timers_[id]->stop();
}

// --- the context menus ---------------------------------------------------------------------

bool CExprPlatform::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      OnTreeRightClick(mouse->position().toPoint());
      // Returning true swallows the press, so the tree does not select the item; other buttons go
      // on to the tree as usual.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QAction* CExprPlatform::RunMenu(QMenu& menu, const QPoint& global_position) {
  // menu_runner_, when set, picks the action in place of the menu's own loop. exec returns null
  // when the menu is closed without a choice, so callers compare the result with their own
  // actions.
  return menu_runner_ ? menu_runner_(menu, global_position) : menu.exec(global_position);
}

void CExprPlatform::OnTreeRightClick(const QPoint& position) {
  QTreeWidgetItem* item = tree_->itemAt(position);
  if (item == nullptr) return;
  current_item_ = item;
  const QPoint global = tree_->viewport()->mapToGlobal(position);
  QTreeWidgetItem* parent = item->parent();
  if (item == root_) {
    QMenu menu(this);
    QAction* save_as = menu.addAction(QStringLiteral("实验平台另存为"));
    save_as->setData(kSaveAsCommand);
    if (RunMenu(menu, global) == save_as) presenter_->OnSavePlatformAs();
  } else if (parent != nullptr && parent == channels_item_) {
    current_channel_item_ = item;
  } else if (parent != nullptr && parent->parent() == channels_item_ && channels_item_ != nullptr) {
    current_channel_item_ = parent;
    presenter_->SelectChannelShape(parent->text(0).toStdString(), item->text(0).toStdString());
  } else if (item == fields_item_ || (parent != nullptr && parent == fields_item_)) {
    const bool on_field = item != fields_item_;
    // Copied before the menu opens, because exec runs an event loop in which timers and messages
    // go on; the item is not read again afterwards.
    const std::string field = item->text(0).toStdString();
    QMenu menu(this);
    QAction* add = menu.addAction(QStringLiteral("添加动物属性项"));
    QAction* remove = menu.addAction(QStringLiteral("删除动物属性项"));
    add->setData(kAddFieldCommand);
    remove->setData(kDeleteFieldCommand);
    // Adding is offered on the heading and deleting on a single field, so one of the two is always
    // greyed.
    add->setEnabled(!on_field);
    remove->setEnabled(on_field);
    QAction* chosen = RunMenu(menu, global);
    // The enabled test is repeated because menu_runner_ may return an action that is disabled,
    // which exec would not.
    if (chosen == add && add->isEnabled()) {
      presenter_->OnAddAnimalField();
    } else if (chosen == remove && remove->isEnabled()) {
      presenter_->OnDeleteAnimalField(field);
    }
  }
}
