#pragma once

#include <QRect>
#include <QWidget>

#include <functional>
#include <map>

#include "tracking/data_management_presenter.h"

class CCaptionGroupBox;
class CGridCtrl;
class CMessageHub;
class CTrackTree;
class QLabel;
class QToolButton;

// The data management page, tab 4 "数据管理": an operation panel with
// "刷新实验结果", "轨迹显示选项" and "导出数据至表格" on the left and the
// results grid of the experiment's tested tracks beside it.
//
// The decisions live in CDataManagementPresenter and the grid's texts in its
// CResultGrid; this widget shows the grid, hands the operator's commands on
// and runs the list options dialog on the track events page's tree.
class CDataManagement final : public QWidget, public IDataManagementView {
  Q_OBJECT

 public:
  // Resource ids of the page's controls.
  enum Control {
    kStrip = 1052, kTitle = 1076, kGroupBox = 1077, kPanelTitle = 1079,
    kRefreshButton = 1084, kListButton = 1081, kExportButton = 1080, kSeparator = 1075,
    kGridId = 32774,
  };
  static constexpr std::uint32_t kPanelColour = 0xF9E2DA;  // COLORREF

  // The track events page's tree, copied by the list options dialog; null
  // when there is none.
  using TrackTreeSource = std::function<const CTrackTree*()>;

  // `context`, `hub` and the flags outlive the page; the prompt service is
  // the one installed at construction.
  CDataManagement(IDataPageContext& context, SDataPageFlags flags, CMessageHub* hub,
                  TrackTreeSource track_tree, CDataManagementPresenter::Sleeper sleeper,
                  QWidget* parent = nullptr);
  ~CDataManagement() override;

  CDataManagementPresenter& Presenter() { return presenter_; }
  // Null until the first layout.
  CGridCtrl* Grid() const { return grid_; }
  QToolButton* Button(int id) const;
  QLabel* Label(int id) const;
  CCaptionGroupBox* GroupBox() const { return group_box_; }
  QRect GridRect() const { return grid_rect_; }

  // The messages of the other views.
  void OnResultsChanged();
  void OnFieldColumnsChanged(int what);

  // IDataManagementView
  void GridRebuilt() override;
  void GridTextsChanged() override;
  void SetProgress(int progress) override;
  std::optional<std::vector<std::string>> RunListOptions() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void CreateControls();
  void ConnectHub(CMessageHub* hub);
  void LayoutControls();
  QToolButton* AddButton(int id, int picture, const char* text);
  QLabel* AddLabel(int id, const QString& text);

  CMessageHub* hub_;
  TrackTreeSource track_tree_;
  CDataManagementPresenter presenter_;
  CGridCtrl* grid_ = nullptr;
  QRect grid_rect_;
  CCaptionGroupBox* group_box_ = nullptr;
  QWidget* separator_ = nullptr;
  std::map<int, QToolButton*> buttons_;
  std::map<int, QLabel*> labels_;
  bool initialised_ = false;
};
