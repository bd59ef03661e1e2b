#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "tracking/track_analyze_presenter.h"

class CMessageHub;
class CTreeCtrlX;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidgetItem;

// The track events page, tab 3 "采集分析": the tree of the experiment's
// groups, animals and tracks on the left, the video with its buttons in the
// middle over the result panel (statistics table and state relation
// chart), and the side panel with the platform, plan, video source,
// recording, channel options and the state box on the right.
//
// The decisions live in CTrackAnalyzePresenter; this widget shows what it
// is told and hands the operator's actions on.
class CTrackAnalyzeForm final : public QWidget, public ITrackAnalyzeView {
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

  // `context`, `hub` and the flags outlive the page.
  CTrackAnalyzeForm(ITrackPageContext& context, STrackPageFlags flags, CMessageHub* hub,
                    QWidget* parent = nullptr);
  ~CTrackAnalyzeForm() override;

  CTrackAnalyzePresenter& Presenter() { return presenter_; }
  CTreeCtrlX* Tree() const { return tree_; }
  QComboBox* PlanCombo() const { return plan_combo_; }
  QComboBox* ChannelCombo() const { return channel_combo_; }
  QToolButton* PictureButton(int id) const;
  QAction* MenuAction(int command) const;
  QLabel* Label(int id) const;
  QWidget* ResultPanel() const;
  QWidget* DisplayWindow() const;
  // The tree item of a node, or null.
  QTreeWidgetItem* ItemOf(const CTrackTree::Node* node) const;
  static bool IsResultsPanelExpanded() { return results_expanded_; }

  // The messages of the other views.
  void OnExperimentOpened();
  void OnExperimentInfoChanged(int kind, const QString& name);
  void OnPlansChanged();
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

  CTrackAnalyzePresenter presenter_;
  CMessageHub* hub_;

  CTreeCtrlX* tree_ = nullptr;
  QWidget* display_ = nullptr;
  QLabel* display_picture_ = nullptr;
  QTabWidget* result_panel_ = nullptr;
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
  bool menus_built_ = false;
  bool shapes_shown_ = true;

  int adapt_time_s_ = 0;
  int record_video_ = 1;

  static bool results_expanded_;
};
