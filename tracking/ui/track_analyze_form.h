#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "tracking/acquisition_loop.h"
#include "tracking/channel_test_controller.h"
#include "tracking/channel_test_map.h"
#include "tracking/track_analyze_presenter.h"
#include "tracking/video_recorder.h"

class CControlBox;
class CMessageHub;
class CMyVideoDisplayWindow;
class CSightrel;
class CStateRelationDlg;
class CStatisAnalyzeDlg;
class CTabSheet;
class CTreeCtrlX;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QTreeWidgetItem;

// The outside parts the track events page plays and tests with: the program
// gives its camera, second detector and control box; tests give fakes.
struct STrackPageParts {
  // Finds the animals in the frames; the page analyses nothing without one.
  std::unique_ptr<IFrameDetector> detector;
  // The camera's shared buffer; null when the program has none.
  std::unique_ptr<ICameraFrames> camera;
  // Camera tests drive it; null drives no box.
  CControlBox* control_box = nullptr;
  // The detector of the replay dialog's re-tests; none plays the recording
  // without detection.
  std::function<CSightrel*()> replay_detector;
  // Where the recorder reports that no recording could be created.
  IErrorSink* sink = nullptr;
  // The camera's frame times.
  CAcquisitionLoop::SteadyClock clock = &std::chrono::steady_clock::now;
  // How files are opened; empty: the program's video-file reader.
  VideoFileOpener open_file;
};

// The track events page, tab 3 "采集分析": the tree of the experiment's
// groups, animals and tracks on the left, the video with its buttons in the
// middle over the result panel (statistics table and state relation
// chart), and the side panel with the platform, plan, video source,
// recording, channel options and the state box on the right.
//
// The decisions live in Qt-free parts this widget composes: the tree and
// the track commands in CTrackAnalyzePresenter, playback and the per-frame
// step in CAcquisitionLoop (ticked by the page's timer), the tests on the
// channels in CChannelTestController. The widget shows what they tell it
// and hands the operator's actions on.
class CTrackAnalyzeForm final : public QWidget,
                                public ITrackAnalyzeView,
                                public IAcquisitionView,
                                public IChannelTestView {
  Q_OBJECT

 public:
  // Command ids of the tree's and the copy button's menus.
  enum Command {
    kAddTrack = 32773,
    kEditAnimal = 32787,
    kDeleteTrack = 32772,
    kReplayTrack = 32825,
    kCopyTrackPicture = 32838,
    kExportStatistics = 32837,
    kCopyStatePicture = 32839,
  };
  // The picture buttons, by their resource ids.
  enum Button { kPlay = 1045, kStopPlay = 1051, kStartMenu = 1038, kStopMenu = 1039,
                kShowShapes = 1042, kResample = 1040, kCopyMenu = 1041, kWideButton = 1043 };

  // Command ids of the channel entries: start 60000 + i, stop 65000 + i,
  // resample 55000 + i; starting and stopping all channels.
  static constexpr int kStartChannel = 60000;
  static constexpr int kStopChannel = 65000;
  static constexpr int kResampleChannel = 55000;
  static constexpr int kStartAll = 65100;
  static constexpr int kStopAll = 65200;

  // `context`, its track manager, `hub` and the flags outlive the page.
  CTrackAnalyzeForm(ITrackPageContext& context, STrackPageParts parts, STrackPageFlags flags,
                    CMessageHub* hub, QWidget* parent = nullptr);
  ~CTrackAnalyzeForm() override;

  CTrackAnalyzePresenter& Presenter() { return presenter_; }
  CAcquisitionLoop& Loop() { return loop_; }
  CChannelTestController& Controller() { return controller_; }
  CChannelTestMap& Tests() { return tests_; }
  CVideoRecorder& Recorder() { return recorder_; }
  QTimer* PlaybackTimer() const { return playback_timer_; }
  CMyVideoDisplayWindow* Display() const { return display_; }
  // The menus of buttons 1038, 1039 and 1040.
  QMenu* StartMenu() const { return start_menu_; }
  QMenu* StopMenu() const { return stop_menu_; }
  QMenu* ResampleMenu() const { return resample_menu_; }
  // The channel entry (or start-all / stop-all entry) of that command.
  QAction* ChannelAction(int command) const;
  // Runs a command of the channel menus as its menu entry does.
  void RunChannelCommand(int command);
  CTreeCtrlX* Tree() const { return tree_; }
  QComboBox* PlanCombo() const { return plan_combo_; }
  QLineEdit* AdaptEdit() const { return adapt_edit_; }
  QCheckBox* RecordCheck() const { return record_check_; }
  QComboBox* ChannelCombo() const { return channel_combo_; }
  QToolButton* PictureButton(int id) const;
  QAction* MenuAction(int command) const;
  QLabel* Label(int id) const;
  CTabSheet* ResultPanel() const { return result_panel_; }
  CStatisAnalyzeDlg* StatisticsPage() const { return statistics_page_; }
  CStateRelationDlg* StateRelationPage() const { return state_page_; }
  // The tree item of a node, or null.
  QTreeWidgetItem* ItemOf(const CTrackTree::Node* node) const;
  static bool IsResultsPanelExpanded() { return results_expanded_; }

  // The messages of the other views.
  void OnExperimentOpened();
  void OnExperimentInfoChanged(int kind, const QString& name);
  void OnPlansChanged();
  void OnStateThresholdsChanged();
  void ToggleResultsPanel();

  // ITrackAnalyzeView
  void TreeChanged() override;
  void TrackFormatChanged(const std::string& text, int state) override;
  bool IsPlaying() const override;
  int FrameWidth() const override;
  int FrameHeight() const override;
  void PrepareDisplay() override;
  void BuildChannelMenus() override;
  void SendExperimentStarted() override;
  void SendTrackAdded() override;
  void SendResultsChanged() override;
  std::optional<std::string> AskTrackName(const std::string& proposed) override;
  void EditAnimalAttributes(CAnimal& animal) override;
  void RunReplay(CTrackRecord& track) override;
  void ClearResults() override;
  void ShowStatistics(CTrackAnalyzer& analyzer) override;
  void ShowChart(CTrackRecord& track) override;
  void ShowTrackPicture(const cv::Mat& picture) override;
  void BlankPicture() override;
  void SetPlanNames(const std::vector<std::string>& names) override;
  void SelectPlan(const std::string& name) override;
  bool CopyDisplayPicture() override;
  bool CopyResultsPicture() override;
  void ExportStatistics() override;

  // IAcquisitionView
  void StartPlaybackTimer(int period_ms) override;
  void StopPlaybackTimer() override;
  void PrepareDisplay(const CPlatform& platform, int frame_width, int frame_height) override;
  void SetFrameSize(int width, int height) override;
  void ShowFrame(const unsigned char* pixels, int width, int height) override;
  void ShowTargetState(float start_s, float duration_s, int x, int y) override;
  void SetVideoSourceText(const std::string& text) override;
  void ClearRecordVideo() override;
  void ShowPlaying(bool playing) override;
  void ClearPicture() override;

  // IChannelTestView
  SChannelTestSettings ReadTestSettings() override;
  void SetTrackItemState(const std::string& track_name, int state) override;
  void SetChannelMenus(const SChannelMenuStates& states) override;
  void SetChannelOptions(const std::vector<std::string>& names, int selected) override;
  void ShowAnimal(const std::string& group, int number) override;
  void ClearStateBox() override;
  std::string SelectedTrackName() override;
  void ShowTrackResults(CTrackRecord& track, CTrackAnalyzer& analyser) override;
  void ClearTrackResults() override;
  void ResultsChanged() override;
  void TracksModified() override;
  void SetAcquisitionRunning(bool running) override;
  void RunLater(std::chrono::milliseconds delay, std::function<void()> call) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void CreateSidePanel();
  void CreateMenus();
  void ConnectHub(CMessageHub* hub);
  void LayoutControls();
  void PlaceResultPanel();
  void ShowStateBoxControls(bool shown);
  QRect VideoArea() const;
  QToolButton* AddPictureButton(int id, int picture);
  QLabel* AddLabel(int id, const QString& text, QWidget* parent = nullptr);
  void AddItems(QTreeWidgetItem* item, const CTrackTree::Node& node);
  CTrackTree::Node* NodeOf(const QTreeWidgetItem* item) const;
  void OnTreeContextMenu(const QPoint& position);
  void PopUp(QMenu* menu);
  void ApplyTitleStyle(QLabel* label);
  void OnButton(int id);
  void StartAll();
  void ShowButtonPictures(bool playing);

  ITrackPageContext& context_;
  STrackPageParts parts_;
  STrackPageFlags flags_;
  // The frame's hub may go before the page does.
  QPointer<CMessageHub> hub_;
  CChannelTestMap tests_;
  CVideoRecorder recorder_;
  CVideoRecorderFrames recorder_frames_;
  CAcquisitionLoop loop_;
  CChannelTestController controller_;
  CTrackAnalyzePresenter presenter_;

  QTimer* playback_timer_ = nullptr;
  CTreeCtrlX* tree_ = nullptr;
  CMyVideoDisplayWindow* display_ = nullptr;
  CTabSheet* result_panel_ = nullptr;
  CStatisAnalyzeDlg* statistics_page_ = nullptr;
  CStateRelationDlg* state_page_ = nullptr;
  QComboBox* plan_combo_ = nullptr;
  QLineEdit* adapt_edit_ = nullptr;
  QCheckBox* record_check_ = nullptr;
  QComboBox* channel_combo_ = nullptr;
  std::map<int, QToolButton*> buttons_;
  std::map<int, QLabel*> labels_;
  std::map<int, QWidget*> panel_widgets_;  // group boxes and side controls by id
  std::vector<QWidget*> state_box_controls_;
  std::map<int, QAction*> actions_;
  QMenu* animal_menu_ = nullptr;
  QMenu* track_menu_ = nullptr;
  QMenu* copy_menu_ = nullptr;
  QMenu* start_menu_ = nullptr;
  QMenu* stop_menu_ = nullptr;
  QMenu* resample_menu_ = nullptr;
  // The channel entries by command id, once built.
  std::map<int, QAction*> channel_actions_;
  bool menus_built_ = false;
  bool shapes_shown_ = true;

  int adapt_time_s_ = 0;
  int record_video_ = 1;

  static bool results_expanded_;
};
