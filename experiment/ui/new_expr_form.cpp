/*
 * Shows one experiment page and keeps it in step with its presenter. Operator edits and hub
 * messages go to the presenter first; the widgets are then refilled from its state through Sync or
 * SyncGrid, though typing in the description triggers no refill. The grid does not exist until the
 * first LayoutControls, because its row count depends on a real height, so code that touches it
 * must allow for a null grid_.
 */
#include "experiment/ui/new_expr_form.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTextEdit>

#include "widgets/color_ref.h"
#include "widgets/grid_ctrl.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

// The pages' shared brushes, or their colours before they exist.
QColor BrushColour(const QBrush& brush, std::uint32_t colorref) {
  return brush.style() == Qt::NoBrush ? ColorFromColorRef(colorref) : brush.color();
}

// The palette colour alone would not show on a plain child widget; autoFillBackground makes Qt
// paint it.
void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QFont PageTitleFont() {
  // pixelSize() is -1 for a font sized in points, so an unset shared font falls through to the 24
  // pixel one.
  if (g_fontPageTitle.pixelSize() > 0) return g_fontPageTitle;
  QFont font;
  font.setPixelSize(24);
  return font;
}

void Place(QWidget* widget, const SInfoLayout::Rect& r) {
  // Right and bottom are exclusive: left 10 and right 110 give a width of 100. An inverted
  // rectangle collapses to zero size instead of going negative.
  widget->setGeometry(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

const QColor kHeadingColour(180, 255, 180);

}  // namespace

CNewExprForm::CNewExprForm(IExprInfoContext& context, CMessageHub* hub, QWidget* parent)
    : QWidget(parent),
      presenter_(context, Prompt(),
                 [this](int kind, const std::string& name) {
                   // hub_ is read when the callback runs. It is initialised after presenter_, so
                   // it has no value yet while the presenter is being constructed.
                   if (hub_ != nullptr) Q_EMIT hub_->WM_EXPERIMENT_INFO_CHANGED(kind, QString::fromStdString(name));
                 }),
      hub_(hub) {
  SetBackground(this, BrushColour(g_hbrWhite, 0xFFFFFF));
  // The fallbacks are in COLORREF order, blue in the high byte: 0x2DBAEE is red 238, green 186,
  // blue 45.
  const QColor gold = BrushColour(g_hbrGold, 0x2DBAEE);
  const QColor blue = BrushColour(g_hbrBlue, 0xFFA68B);

  strip_ = new QLabel(this);
  SetBackground(strip_, blue);
  info_title_ = new QLabel(QStringLiteral("实验信息"), this);
  groups_title_ = new QLabel(QStringLiteral("分组信息"), this);
  for (QLabel* title : {info_title_, groups_title_}) {
    title->setFont(PageTitleFont());
    SetBackground(title, gold);
  }
  strip_->setFont(PageTitleFont());
  separator_ = new QFrame(this);
  separator_->setFrameShape(QFrame::VLine);
  separator_->setFrameShadow(QFrame::Sunken);
  name_label_ = new QLabel(QStringLiteral("实验名称"), this);
  name_edit_ = new QLineEdit(this);
  name_edit_->setObjectName(QStringLiteral("name"));
  description_ = new QTextEdit(this);
  description_->setObjectName(QStringLiteral("description"));
  description_->setAcceptRichText(false);

  // textEdited and a blocked description: only the operator's typing runs
  // the handlers.
  connect(name_edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    presenter_.OnNameEdited(text.toStdString());
    Sync();
  });
  connect(description_, &QTextEdit::textChanged, this,
          [this] { presenter_.OnDescriptionEdited(description_->toPlainText().toStdString()); });

  if (hub_ != nullptr) {
    connect(hub_, &CMessageHub::WM_EXPERIMENT_OPENED, this, &CNewExprForm::OnExperimentOpened);
    connect(hub_, &CMessageHub::WM_EXPERIMENT_STARTED, this, [this](int receivers) {
      // receivers is a bit mask, so the message is ignored unless the bit for this view is set.
      if (receivers & CMessageHub::kInfoView) OnExperimentStarted();
    });
    connect(hub_, &CMessageHub::WM_ANIMAL_FIELDS_CHANGED, this, &CNewExprForm::OnAnimalFieldsChanged);
  }
}

void CNewExprForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tab window lays its pages out once before they have a size; the
  // grid's rows are counted from its first real height.
  if (!initialised_ && event->size().isEmpty()) return;
  LayoutControls();
}

void CNewExprForm::LayoutControls() {
  const SInfoLayout layout = ComputeInfoLayout(width(), height());
  Place(strip_, layout.strip);
  Place(info_title_, layout.info_title);
  Place(groups_title_, layout.groups_title);
  Place(separator_, layout.separator);
  Place(name_label_, layout.name_label);
  Place(name_edit_, layout.name_edit);
  Place(description_, layout.description);
  if (!initialised_) {
    initialised_ = true;
    grid_ = new CGridCtrl(this);
    grid_->setObjectName(QStringLiteral("groups"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    Place(grid_, layout.grid);
    // A child created after its parent is already visible stays hidden until it is shown
    // explicitly.
    grid_->show();
    // After the grid's own end of edit, so that a message box never opens
    // inside it.
    connect(grid_, &CGridCtrl::WM_GRID_CELL_EDITED, this,
            [this](int column, int row, const QString&) { OnCellEdited(column, row); }, Qt::QueuedConnection);
    // Needs the grid placed first, since the height passed here comes from that geometry.
    presenter_.BuildGroupGrid(grid_->height());
    SyncGrid();
  }
  Place(grid_, layout.grid);
  // The page is first laid out before the frame is maximised.
  if (presenter_.GrowGroupGrid(grid_->height())) SyncGrid();
  const std::vector<int> widths = presenter_.ColumnWidths(grid_->width());
  // Also bounded by the grid's own column count, which may differ from the number of widths.
  for (size_t c = 0; c < widths.size() && static_cast<int>(c) < grid_->columnCount(); ++c) {
    grid_->setColumnWidth(static_cast<int>(c), widths[c]);
  }
}

void CNewExprForm::OnCellEdited(int column, int row) {
  // The signal and the presenter take column before row, while GetItemText takes row first. The
  // call is queued, so the text is read from the cell on delivery.
  presenter_.OnCellEdited(column, row, grid_->GetItemText(row, column).toStdString());
  SyncGrid();
}

// Building the grid before the handler runs means the handler finds the group model already set
// up, and Sync can then show the result.
void CNewExprForm::OnMessage(void (CNewExprPresenter::*handler)()) {
  // A message may come before the page was first shown.
  if (!initialised_) LayoutControls();
  (presenter_.*handler)();
  Sync();
}

void CNewExprForm::OnExperimentOpened() { OnMessage(&CNewExprPresenter::OnExperimentOpened); }
void CNewExprForm::OnExperimentStarted() { OnMessage(&CNewExprPresenter::OnExperimentStarted); }
void CNewExprForm::OnAnimalFieldsChanged() { OnMessage(&CNewExprPresenter::OnAnimalFieldsChanged); }

void CNewExprForm::Sync() {
  const QString name = QString::fromStdString(presenter_.NameText());
  // setText moves the cursor to the end, so equal text is left alone; otherwise typing in the
  // middle of the name would lose its place.
  if (name_edit_->text() != name) name_edit_->setText(name);
  name_edit_->setEnabled(presenter_.NameEnabled());
  const QString description = QString::fromStdString(presenter_.DescriptionText());
  if (description_->toPlainText() != description) {
    // setPlainText emits textChanged, which would send the presenter's own text back to it as an
    // edit.
    const QSignalBlocker block(description_);
    description_->setPlainText(description);
  }
  SyncGrid();
}

void CNewExprForm::SyncGrid() {
  // Sync can run before the first layout, for example after a name edit.
  if (grid_ == nullptr) return;
  const CGroupGrid& model = presenter_.Grid();
  // Filling cells must not be reported as operator edits.
  const QSignalBlocker block(grid_);
  grid_->setRowCount(model.RowCount());
  grid_->setColumnCount(model.ColumnCount());
  for (int r = 0; r < model.RowCount(); ++r) {
    grid_->setRowHeight(r, r == 0 ? 30 : 28);
    for (int c = 0; c < model.ColumnCount(); ++c) {
      const SGroupGridCell& cell = model.Cell(r, c);
      grid_->SetItemText(r, c, QString::fromStdString(cell.text));
      grid_->SetCellNumeric(r, c, cell.numeric);
      // Must follow SetItemText: QTableWidget returns null for a cell without an item, and the
      // pointer is used unchecked below.
      QTableWidgetItem* item = grid_->item(r, c);
      Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // A cell accepts edits only when the whole model is editable and the cell itself is not
      // read-only.
      if (model.editable && !cell.read_only) flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
      if (r == 0) item->setBackground(kHeadingColour);
    }
  }
  grid_->setEditTriggers(model.editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                              QAbstractItemView::AnyKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
  const std::vector<int> widths = presenter_.ColumnWidths(grid_->width());
  for (size_t c = 0; c < widths.size(); ++c) grid_->setColumnWidth(static_cast<int>(c), widths[c]);
}
