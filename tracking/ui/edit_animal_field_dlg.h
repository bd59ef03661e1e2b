#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

class CAnimal;
class CAnimalAttributeEditor;
class CAnimalInfoList;
class CPlatform;
class CTexturedButton;
class QLabel;

// The in-place editor of a value cell of CAnimalInfoList: black, with
// magenta text. When it loses the focus its text goes into the cell it
// edits and the list tells WM_ANIMAL_ATTRIBUTE_EDITED.
class CListInPlaceEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CListInPlaceEdit(CAnimalInfoList* owner);

  // Starts editing the cell: numeric values take digits only.
  void Begin(int row, int column, const QString& text, bool numeric, const QRect& cell);
  // Ends the edit as losing the focus does; nothing when none runs.
  void Finish();
  bool IsEditing() const { return editing_; }
  int Row() const { return row_; }
  int Column() const { return column_; }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  CAnimalInfoList* owner_;
  int row_ = -1;
  int column_ = -1;
  bool editing_ = false;
};

// The attribute list of one animal: number, attribute and value; a double
// click on a value edits it in place.
class CAnimalInfoList : public QTableWidget {
  Q_OBJECT

 public:
  explicit CAnimalInfoList(QWidget* parent = nullptr);

  // The type of each row (CAnimalField::kNumeric takes digits only).
  void SetRowType(int row, int type);
  int RowType(int row) const;
  CListInPlaceEdit* InPlaceEdit() const { return edit_; }
  // Starts the in-place edit of a cell, as a double click on it does;
  // nothing outside the value column.
  void EditCell(int row, int column);

 Q_SIGNALS:
  void WM_ANIMAL_ATTRIBUTE_EDITED(int row, int column);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  CListInPlaceEdit* edit_;
  std::vector<int> row_types_;
};

// Shows the attribute values of one animal and stores every edit in the
// experiment at once: Cancel does not undo a stored edit.
class CEditAnimalFieldDlg : public QDialog {
  Q_OBJECT

 public:
  // `store` writes the experiment's animal groups (the current experiment's
  // when none is given); `platform` names the fields (the current platform
  // when null).
  CEditAnimalFieldDlg(CAnimal* animal, QWidget* parent = nullptr,
                      const CPlatform* platform = nullptr, std::function<bool()> store = {});
  ~CEditAnimalFieldDlg() override;

  // OK and Cancel end a running in-place edit first, so it is stored.
  void done(int result) override;

  CAnimalInfoList* List() const { return list_; }
  QLabel* AnimalLabel() const { return animal_label_; }
  CTexturedButton* OkButton() const { return ok_; }
  CTexturedButton* CancelButton() const { return cancel_; }

 private:
  void FillList();
  void OnAttributeEdited(int row, int column);

  CAnimal* animal_;
  std::unique_ptr<CAnimalAttributeEditor> editor_;
  QLabel* animal_label_;
  CAnimalInfoList* list_;
  CTexturedButton* ok_;
  CTexturedButton* cancel_;
};
