/*
 * Edits an animal's attribute values in a table, storing each one as its edit ends. A double click
 * leads through EditCell to Begin, which lays one shared line edit over the cell. Finish writes
 * the text into the cell and emits the list's signal, on which the dialog passes the value to the
 * attribute editor and puts the kept value back if it is refused. Return, loss of focus and
 * closing the dialog all end in Finish, which acts once per edit.
 */
#include "tracking/ui/edit_animal_field_dlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QValidator>
#include <QVBoxLayout>

#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "tracking/animal_attribute_editor.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"

namespace {

constexpr int kDialogIcon = 215;
// Columns 0 and 1 hold the number and the attribute name. EditCell refuses them, and
// OnAttributeEdited stores nothing from them.
constexpr int kValueColumn = 2;

// Digits only, as a number edit takes them: what the value held may stay or
// go, nothing but digits comes in.
class CDigitsOnlyValidator final : public QValidator {
 public:
  CDigitsOnlyValidator(QString original, QObject* parent)
      : QValidator(parent), original_(std::move(original)) {}
  // The whole text is judged after each change, against the value the edit began with. There is no
  // Intermediate answer: QLineEdit undoes a change that is found Invalid.
  State validate(QString& input, int&) const override {
    return IsNumericEdit(original_.toStdString(), input.toStdString()) ? Acceptable : Invalid;
  }

 private:
  QString original_;
};

// A value stays on one line in the cell as in the stored text.
class COneLineValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return input.contains(QLatin1Char('\n')) || input.contains(QLatin1Char('\r')) ||
                   input.contains(QChar(0))
               ? Invalid
               : Acceptable;
  }
};

// The default store of the dialog. It reads the globals when an edit is stored, not when the
// dialog opens, and reports failure if there is no current experiment or result table.
bool StoreCurrentExperimentGroups() {
  if (g_pCurExperiment == nullptr || g_pExperimentResultTable == nullptr) return false;
  return g_pCurExperiment->UpdateAnimalInfo(*g_pExperimentResultTable, g_pAnimalGroupSet);
}

}  // namespace

CListInPlaceEdit::CListInPlaceEdit(CAnimalInfoList* owner)
    : QLineEdit(owner->viewport()), owner_(owner) {
  setObjectName(QStringLiteral("inPlaceEdit"));
  setFrame(true);
  setStyleSheet(QStringLiteral(
      "QLineEdit { background: rgb(0, 0, 0); color: rgb(255, 0, 251); border: 1px solid gray; }"));
  setGeometry(0, 40, 10, 10);
  hide();
  connect(this, &QLineEdit::returnPressed, this, [this] { Finish(); });
}

// Reuses the one edit widget for any cell. A running edit has to be finished before this is
// called, as its row, column and text are simply overwritten.
void CListInPlaceEdit::Begin(int row, int column, const QString& text, bool numeric,
                             const QRect& cell) {
  row_ = row;
  column_ = column;
  editing_ = true;
  // QLineEdit does not delete a replaced validator, so without this they would pile up as children
  // of the edit. The new one is set before the text, so that the old rule never judges the new
  // value.
  delete validator();
  setValidator(numeric ? static_cast<QValidator*>(new CDigitsOnlyValidator(text, this))
                       : new COneLineValidator(this));
  setText(text);
  setGeometry(cell);
  show();
  setFocus(Qt::OtherFocusReason);
  selectAll();
}

void CListInPlaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  Finish();
}

void CListInPlaceEdit::Finish() {
  if (!editing_) return;
  // Cleared before anything else: hide() takes the focus away, focusOutEvent calls Finish again,
  // and that inner call has to return at the check above. Otherwise one edit would be reported and
  // stored twice.
  editing_ = false;
  // The cell must hold the new text before the signal goes out, because the dialog reads the value
  // from the cell and not from this widget.
  if (QTableWidgetItem* item = owner_->item(row_, column_)) item->setText(text());
  hide();
  Q_EMIT owner_->WM_ANIMAL_ATTRIBUTE_EDITED(row_, column_);
}

CAnimalInfoList::CAnimalInfoList(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("attributeList"));
  // Turns off the table's own cell editors, leaving the in-place edit as the only way for the
  // operator to change a value.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setShowGrid(true);
  verticalHeader()->hide();
  edit_ = new CListInPlaceEdit(this);
}

// Grows the list on demand and fills gaps with the text type. Setting row 3 on an empty list makes
// four entries, of which 0 to 2 are text. RowType answers the same for rows never set.
void CAnimalInfoList::SetRowType(int row, int type) {
  if (row < 0) return;
  if (row >= static_cast<int>(row_types_.size())) row_types_.resize(row + 1, CAnimalField::kText);
  row_types_[row] = type;
}

int CAnimalInfoList::RowType(int row) const {
  return row >= 0 && row < static_cast<int>(row_types_.size()) ? row_types_[row]
                                                                 : CAnimalField::kText;
}

void CAnimalInfoList::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableWidget::mouseDoubleClickEvent(event);
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) EditCell(index.row(), index.column());
}

// Does nothing for a cell outside the value column, a row out of range or a cell without an item.
// The row's type decides which validator the edit gets.
void CAnimalInfoList::EditCell(int row, int column) {
  if (column < kValueColumn || row < 0 || row >= rowCount()) return;
  QTableWidgetItem* cell = item(row, column);
  if (cell == nullptr) return;
  edit_->Begin(row, column, cell->text(), RowType(row) == CAnimalField::kNumeric,
               visualItemRect(cell));
}

CEditAnimalFieldDlg::CEditAnimalFieldDlg(CAnimal* animal, QWidget* parent,
                                         const CPlatform* platform, std::function<bool()> store)
    : QDialog(parent),
      animal_(animal),
      animal_label_(new QLabel(this)),
      list_(new CAnimalInfoList(this)),
      ok_(MakeStandardButton(QStringLiteral("确定"), "ok", this)),
      cancel_(MakeStandardButton(QStringLiteral("取消"), "cancel", this)) {
  setWindowTitle(QStringLiteral("编辑动物属性"));
  setWindowIcon(QIcon(ResourcePicture(kDialogIcon)));
  animal_label_->setObjectName(QStringLiteral("animalName"));
  // Without an animal no editor is made: the dialog still opens, with column headings but no rows,
  // and OnAttributeEdited ignores everything.
  if (animal_) {
    animal_label_->setText(QString::fromStdString(animal_->GetName()));
    editor_ = std::make_unique<CAnimalAttributeEditor>(
        *animal_, platform ? platform : g_pCurPlatform,
        store ? std::move(store) : std::function<bool()>(&StoreCurrentExperimentGroups));
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(animal_label_);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(360, 300);

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &CAnimalInfoList::WM_ANIMAL_ATTRIBUTE_EDITED, this,
          &CEditAnimalFieldDlg::OnAttributeEdited);
  FillList();
}

CEditAnimalFieldDlg::~CEditAnimalFieldDlg() {
  // Hiding the window takes the focus from a running edit; by then the
  // editor and perhaps the animal are gone, so the end of that edit is not
  // heard here any more.
  disconnect(list_, nullptr, this, nullptr);
}

// Escape and the window's close button also arrive here, through reject, so they store a running
// edit as well. It has to finish while the dialog still listens to the list.
void CEditAnimalFieldDlg::done(int result) {
  list_->InPlaceEdit()->Finish();
  QDialog::done(result);
}

// Row i of the table is row i of the editor's rows, and OnAttributeEdited passes the table row
// straight to CommitEdit. Sorting or inserting table rows would therefore store values under the
// wrong attribute.
void CEditAnimalFieldDlg::FillList() {
  list_->setColumnCount(3);
  list_->setHorizontalHeaderLabels(
      {QStringLiteral("序号"), QStringLiteral("属性项"), QStringLiteral("属性值")});
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  list_->setColumnWidth(0, 40);
  list_->setColumnWidth(1, 100);
  list_->setColumnWidth(2, 180);
  if (!editor_) return;
  const std::vector<AnimalAttributeRow>& rows = editor_->GetRows();
  list_->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const AnimalAttributeRow& row = rows[i];
    list_->SetRowType(i, row.type);
    const QString texts[3] = {QString::fromStdString(row.number),
                              QString::fromStdString(row.item),
                              QString::fromStdString(row.value)};
    for (int c = 0; c < 3; ++c) {
      auto* cell = new QTableWidgetItem(texts[c]);
      cell->setTextAlignment(Qt::AlignCenter);
      list_->setItem(i, c, cell);
    }
    // Each pass replaces the selection of the one before, so the last row ends up selected and
    // current: row 4 of five.
    list_->selectRow(i);
    list_->setCurrentCell(i, 0);
  }
}

// Runs once for each finished edit, even if the text did not change. Putting a value back with
// setText does not emit the list's own signal, so a refusal cannot start another commit.
void CEditAnimalFieldDlg::OnAttributeEdited(int row, int column) {
  if (!editor_ || column != kValueColumn) return;
  QTableWidgetItem* cell = list_->item(row, column);
  if (cell == nullptr) return;
  if (!editor_->CommitEdit(row, cell->text().toStdString())) {
    // A refused value goes back to what is kept; a failed store has been
    // told to the operator and the value stays as typed.
    cell->setText(QString::fromStdString(editor_->GetRows()[row].value));
  }
}
