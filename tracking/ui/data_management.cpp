/*
 * Shows the results grid beside a panel of three command buttons and leaves the decisions to
 * presenter_. Button clicks and hub messages go into the presenter, which answers through the view
 * methods GridRebuilt, GridTextsChanged, SetProgress and RunListOptions. Layout takes part in this
 * too: it stores grid_rect_ and then reports the height, and GridRebuilt places the new grid in
 * that stored rectangle. The controls have to exist before the first layout, which looks them up
 * by id without checking for null.
 */
#include "tracking/ui/data_management.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>

#include "tracking/ui/list_option_dlg.h"
#include "widgets/caption_group_box.h"
#include "widgets/color_ref.h"
#include "widgets/grid_ctrl.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

// A rectangle given by its left, top, right and bottom edges, the right and
// bottom ones outside it.
QRect Edges(int left, int top, int right, int bottom) {
  // QRect counts its corner points as inside, hence the minus one. Edges(85, 65, 252, 85) gives
  // the inclusive corner (251, 84), a rectangle 167 wide and 20 high.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// A plain child widget shows its parent's background; with auto fill on, Qt paints the palette's
// Window brush first. The palette is a copy, so it has to be set back.
void SetBackground(QWidget* widget, const QBrush& brush) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setBrush(QPalette::Window, brush);
  widget->setPalette(palette);
}

}  // namespace

// The presenter receives *this while the page is still being built: members declared after
// presenter_, such as grid_ and the control maps, are not initialised yet, so its constructor must
// not call back into the view.
CDataManagement::CDataManagement(IDataPageContext& context, SDataPageFlags flags, CMessageHub* hub,
                                 TrackTreeSource track_tree,
                                 CDataManagementPresenter::Sleeper sleeper, QWidget* parent)
    : QWidget(parent),
      hub_(hub),
      track_tree_(std::move(track_tree)),
      presenter_(context, Prompt(), *this, flags, std::move(sleeper)) {
  setObjectName(QStringLiteral("data_management"));
  CreateControls();
  group_box_->SetCaptionColor(0x0000C8, false);
  group_box_->SetFrameColors(0xC83C3C, 0, false);
  group_box_->line_width = 5;
  group_box_->SetFrameStyle(CCaptionGroupBox::kSingleLine);
  LayoutControls();
  // Resize events are ignored up to here, because LayoutControls would dereference controls that
  // do not exist yet. The hub is connected after this, so its messages meet a finished page.
  initialised_ = true;
  ConnectHub(hub);
}

CDataManagement::~CDataManagement() = default;

// The page owns the label as its Qt parent; labels_ only finds it again by id. An id has to be
// used once, as a second label would take over the map entry.
QLabel* CDataManagement::AddLabel(int id, const QString& text) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("label%1").arg(id));
  labels_[id] = label;
  return label;
}

QToolButton* CDataManagement::AddButton(int id, int picture, const char* text) {
  // The words are part of the button, so that they run the command too.
  auto* button = new QToolButton(this);
  button->setObjectName(QStringLiteral("button%1").arg(id));
  button->setIcon(QIcon(SharedBitmap(picture)));
  button->setIconSize(QSize(20, 20));
  button->setText(QString::fromUtf8(text));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  buttons_[id] = button;
  return button;
}

void CDataManagement::CreateControls() {
  // The group box first, so that the panel's controls lie over it.
  group_box_ = new CCaptionGroupBox(this);
  group_box_->setObjectName(QStringLiteral("group%1").arg(kGroupBox));

  SetBackground(AddLabel(kStrip, QString()), g_hbrBlue);
  QLabel* title = AddLabel(kTitle, QStringLiteral("实验数据"));
  SetBackground(title, g_hbrGold);
  title->setFont(g_fontPageTitle);
  AddLabel(kPanelTitle, QStringLiteral("操作"))->setFont(g_fontPageTitle);

  // Passing this as the context object ends the connection together with the page, so the lambda
  // cannot run on a destroyed presenter.
  connect(AddButton(kRefreshButton, 154, "刷新实验结果"), &QToolButton::clicked, this,
          [this] { presenter_.OnRefreshResults(); });
  connect(AddButton(kListButton, 226, "轨迹显示选项"), &QToolButton::clicked, this,
          [this] { presenter_.OnListOptions(); });
  connect(AddButton(kExportButton, 279, "导出数据至表格"), &QToolButton::clicked, this,
          [this] { presenter_.OnExport(); });

  auto* separator = new QFrame(this);
  separator->setObjectName(QStringLiteral("separator%1").arg(kSeparator));
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  separator_ = separator;
}

// The page also works without a hub: it then hears no messages from other views, and SetProgress
// drops its values. Changed results and an opened experiment share one handler.
void CDataManagement::ConnectHub(CMessageHub* hub) {
  if (hub == nullptr) return;
  connect(hub, &CMessageHub::WM_RESULTS_CHANGED, this, &CDataManagement::OnResultsChanged);
  connect(hub, &CMessageHub::WM_EXPERIMENT_OPENED, this, &CDataManagement::OnResultsChanged);
  connect(hub, &CMessageHub::WM_FIELD_COLUMNS_CHANGED, this, &CDataManagement::OnFieldColumnsChanged);
}

// Gives null for an unknown id. LayoutControls uses the result unchecked, so each id it places
// must have been added in CreateControls.
QToolButton* CDataManagement::Button(int id) const {
  const auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

QLabel* CDataManagement::Label(int id) const {
  const auto it = labels_.find(id);
  return it == labels_.end() ? nullptr : it->second;
}

void CDataManagement::OnResultsChanged() { presenter_.OnResultsChanged(); }

void CDataManagement::OnFieldColumnsChanged(int what) { presenter_.OnFieldColumnsChanged(what); }

void CDataManagement::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A minimised window is not laid out, so the presenter is not told a grid height that nobody
  // sees.
  if (initialised_ && !isMinimized()) LayoutControls();
}

void CDataManagement::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorFromColorRef(kPanelColour));
}

void CDataManagement::LayoutControls() {
  const int w = width();
  const int h = height();
  // The panel takes 27 percent of the width, rounded down, and the other edges are offsets from
  // that. For a width of 1010, a is 272: the box ends at 267, the buttons at 252, the separator
  // covers 271 to 273 and the grid starts at 275.
  const int a = static_cast<int>(w * 0.27);
  Label(kStrip)->setGeometry(Edges(1, 1, 75, h - 1));
  Label(kTitle)->setGeometry(Edges(76, 1, w - 1, 30));
  // The box begins at 25, five pixels above the title's lower edge at 30. The title was created
  // later and so covers the overlap.
  group_box_->setGeometry(Edges(75, 25, a - 5, h - 2));
  Label(kPanelTitle)->setGeometry(Edges(78, 35, a - 8, 65));
  // Each button spans its picture's place and its words' place.
  const struct {
    int button, top;
  } rows[] = {{kRefreshButton, 65}, {kListButton, 100}, {kExportButton, 135}};
  for (const auto& row : rows) Button(row.button)->setGeometry(Edges(85, row.top, a - 20, row.top + 20));
  separator_->setGeometry(Edges(a - 1, 31, a + 1, h - 1));
  // Stored before the presenter is told, because a grid created in answer takes its geometry from
  // here. With a height of 700 it is 668 high, from 31 to 699.
  grid_rect_ = Edges(a + 3, 31, w - 1, h - 1);
  // The first layout with a real height creates the grid; later ones move
  // it and fit its rows to the new height.
  if (grid_ != nullptr) grid_->setGeometry(grid_rect_);
  presenter_.OnGridPlaced(grid_rect_.height());
}

// Replaces the whole widget instead of resizing it, so a pointer obtained earlier from Grid() is
// no longer valid afterwards. On the first call grid_ is null and the delete does nothing.
void CDataManagement::GridRebuilt() {
  delete grid_;
  grid_ = MakeResultsGrid(this, QStringLiteral("resultsGrid"), kGridId, grid_rect_, CResultGrid::kRowHeightPx);

  const CResultGrid& model = presenter_.Grid();
  // Keeps the grid from emitting its change signals for each cell while it is being filled; the
  // block ends with the function.
  const QSignalBlocker block(grid_);
  grid_->setRowCount(model.RowCount());
  grid_->setColumnCount(model.ColumnCount());
  grid_->SetExportRowCount(model.ExportRowCount());
  const QColor heading = ColorFromColorRef(CResultGrid::kHeadingColour);
  for (int r = 0; r < model.RowCount(); ++r) {
    grid_->setRowHeight(r, model.RowHeight(r));
    for (int c = 0; c < model.ColumnCount(); ++c) {
      // The text goes in first: the cell is fetched and used unchecked below, so an item must
      // already be there.
      grid_->SetItemText(r, c, QString::fromStdString(model.Text(r, c)));
      QTableWidgetItem* cell = grid_->item(r, c);
      cell->setTextAlignment(Qt::AlignCenter);
      if (CResultGrid::IsHeadingRow(r)) cell->setBackground(heading);
    }
  }
  for (int c = 0; c < model.ColumnCount(); ++c) {
    if (model.ColumnWidth(c) != CResultGrid::kDefaultWidth) grid_->setColumnWidth(c, model.ColumnWidth(c));
  }
  for (const CResultGrid::Span& span : model.Spans()) {
    grid_->setSpan(span.row, span.column, span.rows, span.columns);
  }
  // Qt leaves a child hidden when it is added to a parent that is already visible, so a grid built
  // after the page is shown needs this call.
  grid_->show();
}

// Updates the texts in the existing widget, which leaves its column widths and spans alone. Rows
// and columns must still match the last GridRebuilt, since nothing is resized here; heading rows
// are skipped, so a changed heading needs a rebuild.
void CDataManagement::GridTextsChanged() {
  if (grid_ == nullptr) return;
  const CResultGrid& model = presenter_.Grid();
  const QSignalBlocker block(grid_);
  for (int r = CResultGrid::kHeadingRows; r < model.RowCount(); ++r) {
    for (int c = 0; c < model.ColumnCount(); ++c) {
      const QString text = QString::fromStdString(model.Text(r, c));
      if (grid_->GetItemText(r, c) != text) grid_->SetItemText(r, c, text);
    }
  }
  grid_->viewport()->update();
}

void CDataManagement::SetProgress(int progress) {
  if (hub_ != nullptr) Q_EMIT hub_->WM_SET_PROGRESS(progress);
}

// Cancel gives nullopt, while OK with nothing checked gives an empty list, and callers must keep
// the two apart. Without a tree source the dialog gets null and shows an empty tree. The names are
// copied out before the dialog is destroyed.
std::optional<std::vector<std::string>> CDataManagement::RunListOptions() {
  CListOptionDlg dialog(track_tree_ ? track_tree_() : nullptr, this);
  if (Prompt().RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.GetChosenTracks();
}
