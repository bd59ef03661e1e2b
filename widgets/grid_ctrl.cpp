/*
 * Keeps each cell's text and its modified and numeric flags in the table's own items, which are
 * created when a cell is first written. An in-place edit passes from the delegate to EndCellEdit,
 * which asks the validator, updates the item, records the edit and then emits the notice. The
 * setters write to the items directly and so bypass the validator and the notice.
 */
#include "widgets/grid_ctrl.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

#include "base/legacy_text.h"

namespace {

constexpr int kModifiedRole = Qt::UserRole + 201;
constexpr int kNumericRole = Qt::UserRole + 202;

// Routes the end of every in-place edit through CGridCtrl::EndCellEdit.
class CGridEditDelegate final : public QStyledItemDelegate {
 public:
  CGridEditDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line != nullptr && grid_->IsCellNumeric(index.row(), index.column())) {
      // Both parts are optional: an empty text, "12", "12." and ".5" pass, while "-3", "1e5" and
      // "1,5" do not.
      static const QRegularExpression kNumber(QStringLiteral("[0-9]*(\\.[0-9]*)?"));
      line->setValidator(new QRegularExpressionValidator(kNumber, line));
    }
    return editor;
  }

  // Leaves the model untouched: if the text were stored here first, EndCellEdit would find it
  // equal to the cell's text and return without validating or emitting.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) return;
    grid_->EndCellEdit(index.row(), index.column(), line->text());
  }

 private:
  CGridCtrl* grid_;
};

}  // namespace

CGridCtrl::CGridCtrl(QWidget* parent) : CGridCtrl(0, 0, parent) {}

CGridCtrl::CGridCtrl(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
  // The view does not take ownership of a delegate; having the grid as parent ties its life, and
  // that of its grid_ pointer, to the grid.
  setItemDelegate(new CGridEditDelegate(this));
}

QTableWidgetItem* CGridCtrl::EnsureItem(int row, int column) {
  // Outside the table setItem would not take the new item over, so nothing would own it.
  if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
  QTableWidgetItem* cell = item(row, column);
  if (cell == nullptr) {
    cell = new QTableWidgetItem();
    setItem(row, column, cell);
  }
  return cell;
}

QString CGridCtrl::GetItemText(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell == nullptr ? QString() : cell->text();
}

bool CGridCtrl::SetItemText(int row, int column, const QString& text) {
  QTableWidgetItem* cell = EnsureItem(row, column);
  if (cell == nullptr) return false;
  cell->setText(text);
  return true;
}

bool CGridCtrl::SetItemTextInt(int row, int column, int value) {
  if (!SetItemText(row, column, QString::fromStdString(FormatInt(value)))) return false;
  SetCellModified(row, column, true);
  return true;
}

bool CGridCtrl::SetItemTextFloat(int row, int column, float value) {
  if (!SetItemText(row, column, QString::fromStdString(FormatFixed(static_cast<double>(value), 2))))
    return false;
  SetCellModified(row, column, true);
  return true;
}

// A cell without an item counts as unmodified, and asking does not create one.
bool CGridCtrl::IsCellModified(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell != nullptr && cell->data(kModifiedRole).toBool();
}

void CGridCtrl::SetCellModified(int row, int column, bool modified) {
  if (QTableWidgetItem* cell = EnsureItem(row, column)) cell->setData(kModifiedRole, modified);
}

void CGridCtrl::SetCellNumeric(int row, int column, bool numeric) {
  if (QTableWidgetItem* cell = EnsureItem(row, column)) cell->setData(kNumericRole, numeric);
}

bool CGridCtrl::IsCellNumeric(int row, int column) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell != nullptr && cell->data(kNumericRole).toBool();
}

void CGridCtrl::EndCellEdit(int row, int column, const QString& text) {
  QTableWidgetItem* cell = EnsureItem(row, column);
  if (cell == nullptr) return;
  const QString old_text = cell->text();
  if (text == old_text) return;
  // Without a validator every text is accepted; calling an empty std::function would throw. The
  // validator must not remove the cell's item, because `cell` is used after it returns.
  const bool accepted = !validator_ || validator_(row, column, text);
  if (accepted) {
    cell->setText(text);
    SetCellModified(row, column, true);
  } else {
    cell->setText(old_text);
  }
  // Recorded before the signal, so that slots can read the edit from the getters. After a refusal
  // the cell shows its old text, while EditedText() gives the refused one.
  edited_column_ = column;
  edited_row_ = row;
  edited_text_ = text;
  Q_EMIT WM_GRID_CELL_EDITED(column, row, text);
}

CGridCtrl* MakeResultsGrid(QWidget* parent, const QString& object_name, int control_id,
                           const QRect& geometry, int row_height_px) {
  auto* grid = new CGridCtrl(parent);
  grid->setObjectName(object_name);
  grid->setProperty("controlId", control_id);
  grid->setGeometry(geometry);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setDragEnabled(true);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  // The minimum is set as well, so that the header allows rows as low as row_height_px.
  grid->verticalHeader()->setMinimumSectionSize(row_height_px);
  grid->verticalHeader()->setDefaultSectionSize(row_height_px);
  grid->setWordWrap(true);
  return grid;
}
