#include "tracking/ui/replay_track_or_re_test_record_dlg.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "arena/ui/my_video_display_window.h"
#include "base/legacy_text.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"
#include "widgets/hover_button.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

constexpr int kDialogIcon = 284;

const QSize kButtonSize(90, 28);

// A re-test stored in the program: the experiment's track list is written
// again, the data management page rebuilds its grid, and Save knows the
// tracks changed.
void TellRetestStopped(CTrackRecord&, bool stored) {
  // Raised ahead of the test of `stored`, so a re-test that was not stored marks the tracks as
  // changed too; the track list and the grid are left alone in that case.
  g_nModifiedFlags |= ModifiedFlag::kTracks;
  if (!stored) return;
  // Without an open experiment the list is not written, but the signal below still goes out. When
  // both happen the list comes first, so directly connected listeners run after it is up to date.
  if (g_pCurExperiment != nullptr && g_pExperimentResultTable != nullptr &&
      g_pTrackManager != nullptr) {
    g_pCurExperiment->UpdateTrackRecordResult(*g_pExperimentResultTable,
                                              g_pTrackManager->CopyTrackIds());
  }
  if (g_pMessageHub != nullptr) Q_EMIT g_pMessageHub->WM_RESULTS_CHANGED();
}

}  // namespace

// The tracking context and the track manager are dereferenced here, so both must exist before the
// dialog is opened through the short constructor. The detector is handed on as a pointer.
CReplaySession::Services CReplayTrackOrReTestRecordDlg::ProgramServices() {
  return CReplaySession::Services{*g_pTrackingContext, *g_pTrackManager, Prompt(), g_pDetector2,
                                  &TellRetestStopped};
}

// Runs with the program's own services; the other constructor takes them from the caller. In both
// the track must not be null, since it is dereferenced without a check.
CReplayTrackOrReTestRecordDlg::CReplayTrackOrReTestRecordDlg(CTrackRecord* track, QWidget* parent)
    : CReplayTrackOrReTestRecordDlg(track, ProgramServices(), parent) {}

CReplayTrackOrReTestRecordDlg::CReplayTrackOrReTestRecordDlg(CTrackRecord* track,
                                                             CReplaySession::Services services,
                                                             QWidget* parent)
    : QDialog(parent),
      track_(track),
      display_(new CMyVideoDisplayWindow(this)),
      path_mode_(new QRadioButton(QStringLiteral("回放轨迹"), this)),
      recording_mode_(new QRadioButton(QStringLiteral("播放录像"), this)),
      play_(MakeStandardButton(QStringLiteral("播放"), "play", this, kButtonSize)),
      stop_(MakeStandardButton(QStringLiteral("停止"), "stop", this, kButtonSize)),
      start_test_(MakeStandardButton(QStringLiteral("开始测试"), "startTest", this, kButtonSize)),
      stop_test_(MakeStandardButton(QStringLiteral("停止测试"), "stopTest", this, kButtonSize)) {
  setWindowTitle(QStringLiteral("回放轨迹/播放录像"));
  setWindowIcon(QIcon(ResourcePicture(kDialogIcon)));
  // Qt's default coarse timer may miss its interval by about 5 percent, which would show as uneven
  // playback.
  timer_.setTimerType(Qt::PreciseTimer);

  display_->setObjectName(QStringLiteral("display"));
  display_->setFixedSize(kDisplayWidth, kDisplayHeight);
  // Setting the button from code does not emit idClicked, so the session hears nothing of this
  // first choice.
  path_mode_->setChecked(true);
  auto* modes = new QButtonGroup(this);
  // The button ids are the Mode values themselves, which lets the idClicked handler cast an id
  // straight back to a mode. A new mode button needs its Mode value as id as well.
  modes->addButton(path_mode_, CReplaySession::kReplayPath);
  modes->addButton(recording_mode_, CReplaySession::kPlayRecording);

  // The order fixes the meaning of info_: ShowAnimalInfo() fills 0 to 3 and ShowTargetState()
  // fills 4 to 7. Moving a caption means moving the index in those methods too.
  static const char* const kCaptions[8] = {"轨迹名称:", "动物分组:", "动物编号:", "通道:",
                                           "开始时间:", "持续时间:", "X:",        "Y:"};
  auto* facts = new QGroupBox(QStringLiteral("轨迹信息"), this);
  auto* grid = new QGridLayout(facts);
  for (int i = 0; i < 8; ++i) {
    info_[i] = new QLabel(facts);
    info_[i]->setObjectName(QStringLiteral("info%1").arg(i));
    info_[i]->setMinimumWidth(110);
    grid->addWidget(new QLabel(QString::fromUtf8(kCaptions[i]), facts), i, 0);
    grid->addWidget(info_[i], i, 1);
  }
  auto* mode_box = new QGroupBox(QStringLiteral("方式"), this);
  auto* mode_layout = new QVBoxLayout(mode_box);
  mode_layout->addWidget(path_mode_);
  mode_layout->addWidget(recording_mode_);

  auto* buttons = new QGridLayout;
  buttons->addWidget(play_, 0, 0);
  buttons->addWidget(stop_, 0, 1);
  buttons->addWidget(start_test_, 1, 0);
  buttons->addWidget(stop_test_, 1, 1);

  auto* side = new QVBoxLayout;
  side->addWidget(mode_box);
  side->addLayout(buttons);
  side->addWidget(facts);
  side->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(display_, 0, Qt::AlignTop);
  layout->addLayout(side);

  // Built once the display, labels and buttons exist, because the session may call the view
  // methods from now on and these use the widgets without null checks.
  session_ = std::make_unique<CReplaySession>(*track_, std::move(services),
                                              static_cast<IReplayView&>(*this));
  display_->SetDisplaySize(kDisplayWidth, kDisplayHeight);
  display_->SetEditLocked(true);
  display_->ShowRulers(false);
  // The frame size comes from the session, so this cannot move above its creation.
  display_->SetFrameSize(session_->GetFrameWidth(), session_->GetFrameHeight());
  ShowPlatform();
  ShowAnimalInfo();
  // Comes after the frame size, the platform's shapes and the animal's labels are set, so that
  // whatever opening shows meets a display that is ready for it.
  session_->Open();

  connect(modes, &QButtonGroup::idClicked, this,
          [this](int id) { session_->SetMode(static_cast<CReplaySession::Mode>(id)); });
  connect(play_, &QPushButton::clicked, this, [this] { session_->Play(); });
  connect(stop_, &QPushButton::clicked, this, [this] { session_->Stop(); });
  connect(start_test_, &QPushButton::clicked, this, [this] { session_->StartRetest(); });
  connect(stop_test_, &QPushButton::clicked, this, [this] { session_->StopRetest(); });
  connect(&timer_, &QTimer::timeout, this, [this] { session_->Tick(); });
}

CReplayTrackOrReTestRecordDlg::~CReplayTrackOrReTestRecordDlg() {
  // The timeout handler uses session_ without a check, so the timer has to be silent before the
  // session is released.
  timer_.stop();
  // The session tells this window as it goes; it goes first.
  session_.reset();
}

void CReplayTrackOrReTestRecordDlg::ShowPlatform() {
  const CPlatform* platform = session_->GetPlatform();
  // A track without a platform is replayed on a display with no rulers or shapes added.
  if (platform == nullptr) return;
  for (int i = 0; i < platform->GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    // A channel that cannot be fetched is skipped and the rest still load. Ruler and shape are
    // tested separately, so a channel with just one of them adds that one.
    if (!platform->GetChannel(i, channel) || !channel) continue;
    if (CCountedPtr<CRulerElement> ruler = channel->GetRuler()) display_->AddRuler(ruler);
    if (CCountedPtr<CRegionShape> shape = channel->GetShape()) {
      display_->AddShape(channel->GetName(), shape);
    }
  }
}

// Called once, from the constructor: these four labels describe the track and stay as they are
// while it plays.
void CReplayTrackOrReTestRecordDlg::ShowAnimalInfo() {
  const ReplayAnimalInfo info = MakeReplayAnimalInfo(*track_);
  info_[0]->setText(QString::fromStdString(info.track_name));
  info_[1]->setText(QString::fromStdString(info.group));
  info_[2]->setText(QString::number(info.number));
  info_[3]->setText(QString::fromStdString(info.channel));
}

QString CReplayTrackOrReTestRecordDlg::InfoText(int index) const {
  // An index outside 0 to 7 gives an empty string instead of reading beyond the array.
  return index >= 0 && index < 8 ? info_[index]->text() : QString();
}

void CReplayTrackOrReTestRecordDlg::reject() {
  // Close() can refuse, and then the dialog stays open with nothing changed here. Esc, the close
  // box and other callers of reject() all pass this test.
  if (session_->Close()) QDialog::reject();
}

void CReplayTrackOrReTestRecordDlg::closeEvent(QCloseEvent* event) {
  // The close box goes the way of Esc: refused, and told, while playing.
  event->ignore();
  // The event stays ignored even when closing is allowed: QDialog::reject() hides the window and
  // sets the result by itself.
  reject();
}

void CReplayTrackOrReTestRecordDlg::ShowImage(const cv::Mat& picture) {
  display_->DrawFrame(picture, 0);
}

void CReplayTrackOrReTestRecordDlg::ShowTargetState(float start_time, float sample_time, int x,
                                                    int y) {
  // Unlike the first four labels, these are overwritten on each call with the values for the
  // moment being shown.
  info_[4]->setText(QString::fromStdString(FormatFixed(start_time, 2)));
  info_[5]->setText(QString::fromStdString(FormatFixed(sample_time, 2)));
  info_[6]->setText(QString::number(x));
  info_[7]->setText(QString::number(y));
}

// Starting a timer that already runs restarts it with the new period, so the session can change
// the pace without stopping it first.
void CReplayTrackOrReTestRecordDlg::StartTimer(int period_ms) { timer_.start(period_ms); }

void CReplayTrackOrReTestRecordDlg::StopTimer() {
  timer_.stop();
  // Queues one more repaint of the display, which runs when control is back in the event loop.
  display_->update();
}

void CReplayTrackOrReTestRecordDlg::SetButtons(const ReplayButtons& buttons) {
  // All four states arrive together from the session, so the buttons cannot contradict one another
  // through a partial update here.
  play_->setEnabled(buttons.play);
  stop_->setEnabled(buttons.stop);
  start_test_->setEnabled(buttons.start_test);
  stop_test_->setEnabled(buttons.stop_test);
}
