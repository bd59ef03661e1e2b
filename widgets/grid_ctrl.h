#pragma once

#include <QString>
#include <QTableWidget>

#include <functional>

// The program's grid: a QTableWidget with merged cells (SetSpan), setters
// that write a number as a cell's text, a notice after an in-place edit
// changed a cell, and the number of rows a workbook export writes.
//
// In-place edits: when the operator ends an edit with a text different from
// the cell's, the validator (if any) decides; an accepted text stays and the
// cell is marked modified, a refused one is put back. In both cases
// WM_GRID_CELL_EDITED(column, row, new text) is emitted afterwards. An edit
// that keeps the text emits nothing. Programmatic changes never emit it.
class CGridCtrl : public QTableWidget {
  Q_OBJECT

 public:
  // Decides on an edited text: true keeps it.
  using EditValidator = std::function<bool(int row, int column, const QString& text)>;

  explicit CGridCtrl(QWidget* parent = nullptr);
  CGridCtrl(int rows, int columns, QWidget* parent = nullptr);

  // The cell's text; empty for a missing cell.
  QString GetItemText(int row, int column) const;
  // False without change when the cell does not exist. Not marked modified.
  bool SetItemText(int row, int column, const QString& text);
  // "%d" of the value; the cell is marked modified. False without change
  // when the cell does not exist.
  bool SetItemTextInt(int row, int column, int value);
  // "%.2f" of the float's exact value (2.345f is 2.3450000286..., so 2.35),
  // locale-free; marked modified. False without change for a missing cell.
  bool SetItemTextFloat(int row, int column, float value);

  bool IsCellModified(int row, int column) const;
  void SetCellModified(int row, int column, bool modified);

  // The number of rows a workbook export of this grid writes; 2 when the
  // grid is created.
  void SetExportRowCount(int rows) { export_row_count_ = rows; }
  int GetExportRowCount() const { return export_row_count_; }

  void SetEditValidator(EditValidator validator) { validator_ = std::move(validator); }

  // A numeric cell's in-place editor takes only digits and one decimal
  // point.
  void SetCellNumeric(int row, int column, bool numeric);
  bool IsCellNumeric(int row, int column) const;

  // The last edit, as the notice carries it.
  int EditedColumn() const { return edited_column_; }
  int EditedRow() const { return edited_row_; }
  const QString& EditedText() const { return edited_text_; }

  // Ends an in-place edit of a cell with `text`, as the editor does.
  void EndCellEdit(int row, int column, const QString& text);

 Q_SIGNALS:
  void WM_GRID_CELL_EDITED(int column, int row, const QString& text);

 private:
  QTableWidgetItem* EnsureItem(int row, int column);

  int edited_column_ = -1;
  int edited_row_ = -1;
  QString edited_text_;
  int export_row_count_ = 2;
  EditValidator validator_;
};

// A grid that shows results: placed at `geometry` in `parent`, named for
// tests and by its control id, no in-place edits, drag and drop on, no
// header bars, rows `row_height_px` high unless set otherwise, texts
// wrapped in their cells.
CGridCtrl* MakeResultsGrid(QWidget* parent, const QString& object_name, int control_id,
                           const QRect& geometry, int row_height_px);
