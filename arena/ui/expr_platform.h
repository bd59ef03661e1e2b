#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "arena/expr_platform_presenter.h"

class CAnimalField;
class CChannelDiscriptionDlg;
class CMessageHub;
class CMyModelDialog;
class CMyTreeCtrl;
class CMyVideoDisplayWindow;
class CStatesThreshDlg;
class QAction;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidgetItem;

// The form view of the "实验设置" page: the platform's tree of description
// pages at the left with its four commands (load, save, new, delete), the
// page of the selected item below it, and the live video with the channels'
// regions and rulers at the right. Its decisions are the presenter's; the
// view builds the tree and the pages, forwards the operator's actions and
// the hub's messages, and runs the two timers.
class CExprPlatform final : public QWidget, private IExprPlatformView {
  Q_OBJECT

 public:
  // Tree item texts.
  static constexpr const char* kSourceText = "视频源";
  static constexpr const char* kAlgorithmText = "识别算法";
  static constexpr const char* kChannelsText = "视频通道";
  static constexpr const char* kStatesText = "状态阈值";
  static constexpr const char* kFieldsText = "动物属性";
  static constexpr const char* kRulerText = "标尺设置";
  static constexpr const char* kTrackParamText = "跟踪参数";
  // Context menu commands.
  static constexpr int kSaveAsCommand = 32842;
  static constexpr int kAddFieldCommand = 32784;
  static constexpr int kDeleteFieldCommand = 32785;

  // Connects to the hub's tab, experiment opened and experiment started
  // messages when one is given; the program's objects are reached through
  // their globals.
  explicit CExprPlatform(QWidget* parent = nullptr, CMessageHub* hub = nullptr);
  ~CExprPlatform() override;

  CExprPlatformPresenter& Presenter() { return *presenter_; }
  CMyTreeCtrl* Tree() const { return tree_; }
  CMyVideoDisplayWindow* Display() const { return display_; }
  CMyModelDialog* ShownPage() const;
  QPushButton* Button(int id) const;
  QTimer* Timer(int id) const { return timers_[id == 0 ? 0 : 1]; }
  // The item of a channel name ("通道1" to "通道16"); null without a tree.
  QTreeWidgetItem* ChannelItem(const QString& name) const;
  QTreeWidgetItem* RootItem() const { return root_; }
  QTreeWidgetItem* FieldsItem() const { return fields_item_; }
  CStatesThreshDlg* StatePage() const;
  QTreeWidgetItem* CurrentTreeItem() const { return current_item_; }
  QTreeWidgetItem* CurrentChannelItem() const { return current_channel_item_; }

  // Pops a context menu up at a global position and returns the action
  // chosen (null for none). QMenu::exec unless a test installs another.
  using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& global_position)>;
  void SetMenuRunner(MenuRunner runner) { menu_runner_ = std::move(runner); }

  // A right click on the tree at a viewport position, as the mouse gives it.
  void OnTreeRightClick(const QPoint& position);

  // Lays the controls out for the view's size.
  void LayoutControls();
  QRect PageArea() const { return page_area_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Host;
  class DisplayLink;
  class Dialogs;
  class ForwardingPrompt;

  // IExprPlatformView
  void ShowDefaultPage() override;
  void DeleteTree() override;
  void BuildTree(const CPlatform& platform) override;
  void ShowRootPage() override;
  void SetRootName(const std::string& name) override;
  void AddChannelPages(const CChannel& channel, int algorithm) override;
  void RemoveChannelPages(const std::string& channel_name) override;
  void SetChannelChecked(const std::string& channel_name, bool checked) override;
  void LockChannelChecks() override;
  void AddAnimalFieldItem(const CAnimalField& field) override;
  void RemoveAnimalFieldItem(const std::string& name) override;
  void ShowContour(const std::string& channel_name, int left, int top, int width, int height) override;
  void SetThreshPagesAlgorithm(int algorithm) override;
  void ClearCharts() override;
  void AddDistanceValue(int value) override;
  void AddAreaValue(int value) override;
  void StartTimer(int id, int period_ms) override;
  void KillTimer(int id) override;

  void CreateButtons();
  // Selects the item, makes it current and shows its page.
  void ShowPage(QTreeWidgetItem* item);
  void ShowPageWidget(CMyModelDialog* page);
  void OnSelectionChanged();
  QTreeWidgetItem* InsertItem(const QString& text, int image, CMyModelDialog* page,
                              QTreeWidgetItem* parent);
  void InsertChannelChildren(QTreeWidgetItem* channel_item, const CChannel& channel, int algorithm);
  QTreeWidgetItem* InsertFieldItem(const CAnimalField& field, int image);
  CChannelDiscriptionDlg* ChannelPage(const std::string& channel_name) const;
  QTreeWidgetItem* ChildOf(QTreeWidgetItem* parent, const char* text) const;
  QAction* RunMenu(QMenu& menu, const QPoint& global_position);

  std::unique_ptr<Host> host_;
  std::unique_ptr<DisplayLink> display_link_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<ForwardingPrompt> prompt_;
  std::unique_ptr<CExprPlatformPresenter> presenter_;

  CMyTreeCtrl* tree_ = nullptr;
  CMyVideoDisplayWindow* display_ = nullptr;
  std::map<int, QPushButton*> buttons_;
  QWidget* left_bar_ = nullptr;
  QWidget* right_bar_ = nullptr;
  QPointer<CMyModelDialog> default_page_;
  QPointer<CMyModelDialog> shown_page_;
  QTimer* timers_[2] = {nullptr, nullptr};
  MenuRunner menu_runner_;

  QTreeWidgetItem* root_ = nullptr;
  QTreeWidgetItem* source_item_ = nullptr;
  QTreeWidgetItem* algorithm_item_ = nullptr;
  QTreeWidgetItem* channels_item_ = nullptr;
  QTreeWidgetItem* states_item_ = nullptr;
  QTreeWidgetItem* fields_item_ = nullptr;
  QTreeWidgetItem* current_item_ = nullptr;
  QTreeWidgetItem* current_channel_item_ = nullptr;
  QPointer<CStatesThreshDlg> state_page_;

  // Layout: the titles and lines are painted.
  QRect title_platform_;
  QRect title_video_;
  QRect title_settings_;
  QRect vertical_line_;
  QRect horizontal_line_;
  QRect page_area_;
};
