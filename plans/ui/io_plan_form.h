#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plans/plan_form_presenter.h"

class CAxisPictureBox;
class CControlBox;
class CIniFile;
class CMessageHub;
class CPlatform;
class CSignalInputPictureBox;
class CTreeCtrlX;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidgetItem;
class RS232;

// What the plan page works with.
struct PlanPageServices {
  CPlanCollection* library = nullptr;
  PlanFormEnvironment environment;
  // The current platform for the rehearsal; may give null.
  std::function<CPlatform*()> current_platform;
  CControlBox* box = nullptr;
  RS232* port = nullptr;
  CIniFile* config = nullptr;
  // The serial devices the settings dialog offers; the machine's when empty.
  std::function<std::vector<std::string>()> serial_ports;
  // Where WM_PLANS_CHANGED goes and WM_EXPERIMENT_STARTED comes from.
  CMessageHub* hub = nullptr;
};

// "刺激方案", the third page: the plan tree on the left, the plan diagram on
// the right (one timeline per stimulus kind, the time axis, the period and
// count edits), and the buttons for new, save, delete, the control-box test,
// the rehearsal and the serial settings. A double click on a bar changes
// that signal, the Delete key over a bar deletes it; the decisions are the
// presenter's.
//
// Child object names, for tests: "plan_tree", "new_plan", "save_plan",
// "delete_plan", "box_test", "rehearse", "serial", "kind0" to "kind3" (the
// buttons adding sound, light, electric, white noise), "timeline0" to
// "timeline3", "axis", "period", "count", "plan_menu".
class CIOPlanForm final : public QWidget, private IPlanFormView {
  Q_OBJECT

 public:
  explicit CIOPlanForm(PlanPageServices services, QWidget* parent = nullptr);
  // Offers to store unsaved changes of the current plan.
  ~CIOPlanForm() override;

  CPlanFormPresenter& Presenter() { return *presenter_; }
  CSignalInputPictureBox* Timeline(int kind) const { return timelines_[static_cast<std::size_t>(kind)]; }
  CAxisPictureBox* Axis() const { return axis_; }
  CTreeCtrlX* PlanTree() const { return tree_; }
  QMenu* PlanMenu() const { return menu_; }

  // The signal under a point of the page: the point lies strictly inside a
  // timeline row, whose own hit test then takes the x offset in the row.
  bool HitTestSignal(const QPoint& pos, CCountedPtr<CStimulusSignal>& signal) const;

  // WM_EXPERIMENT_STARTED: the box test and the rehearsal stay disabled.
  void OnExperimentStarted();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // IPlanFormView
  void InsertPlanItem(const std::string& name) override;
  void RemovePlanItem(const std::string& name) override;
  void SelectPlanItem(const std::string& name) override;
  void HighlightPlanItem(const std::string& name) override;
  void ShowPlanValues(int period_s, int count) override;
  void SetTimelinePeriod(int period_s) override;
  void ClearTimelines() override;
  void AddTimelineSignal(const CCountedPtr<CStimulusSignal>& signal) override;
  void RemoveTimelineSignal(const CStimulusSignal* signal) override;
  void EnablePlanEditing(bool enable) override;
  void EnablePlanEdits(bool enable) override;
  std::optional<std::string> AskPlanName(bool save_as) override;
  std::optional<SignalValues> AskSignalValues(int kind, const SignalValues& values) override;
  void PlansChanged() override;

  void CreateControls();
  void LayOut();
  // Whether a key event reaching `watched` is its first delivery, not the
  // same event going on to a parent.
  bool IsFirstReceiver(const QObject* watched) const;
  QTreeWidgetItem* Root() const;
  QTreeWidgetItem* FindPlanItem(const std::string& name) const;
  void OnCurrentItemChanged(QTreeWidgetItem* item);
  void OnTreeMenu(const QPoint& pos);
  void OnNumberEdited(QLineEdit* edit, bool period);
  // Takes a period or count still being typed before a bar changes.
  void CommitPendingEdits();
  void OnTimelineDoubleClicked(int kind, const QPoint& pos);
  void OnDeleteKey();
  void OnRehearse();
  void OnBoxTest();
  void OnSerialSettings();

  PlanPageServices services_;
  std::unique_ptr<CPlanFormPresenter> presenter_;
  bool filling_ = false;  // the page's own tree changes run no handler
  CTreeCtrlX* tree_ = nullptr;
  QMenu* menu_ = nullptr;
  QLabel* list_title_ = nullptr;
  QLabel* diagram_title_ = nullptr;
  QWidget* left_strip_ = nullptr;
  QWidget* right_strip_ = nullptr;
  std::array<QPushButton*, 6> buttons_{};
  std::array<QPushButton*, 4> kind_buttons_{};
  std::array<CSignalInputPictureBox*, 4> timelines_{};
  CAxisPictureBox* axis_ = nullptr;
  QLineEdit* period_ = nullptr;
  QLineEdit* count_ = nullptr;
  std::array<QLabel*, 4> edit_labels_{};
  QRect diagram_;
  QRect edit_row_;
};
