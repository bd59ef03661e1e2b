#pragma once

#include <QWidget>

#include "experiment/new_expr_presenter.h"

class CGridCtrl;
class CMessageHub;
class QFrame;
class QLabel;
class QLineEdit;
class QTextEdit;

// The first tab page, "实验设计": the experiment's name and description on
// the left, its animal groups in a grid on the right (one row per group:
// name, number of animals, one value per animal field). The decisions are
// the presenter's; this widget shows its state and hands it the operator's
// edits and the other views' messages.
class CNewExprForm : public QWidget {
  Q_OBJECT

 public:
  // `hub` may be null (no messages are then sent or received).
  CNewExprForm(IExprInfoContext& context, CMessageHub* hub, QWidget* parent = nullptr);

  CNewExprPresenter& Presenter() { return presenter_; }
  QLineEdit* NameEdit() const { return name_edit_; }
  QTextEdit* DescriptionEdit() const { return description_; }
  // Null until the first layout.
  CGridCtrl* Grid() const { return grid_; }

  // Places the controls for the present size; the first call builds the
  // grid.
  void LayoutControls();

  void OnExperimentOpened();
  void OnExperimentStarted();
  void OnAnimalFieldsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OnCellEdited(int column, int row);
  void OnMessage(void (CNewExprPresenter::*handler)());
  // Shows the presenter's state; fills never reach the edit handlers.
  void Sync();
  void SyncGrid();

  CNewExprPresenter presenter_;
  CMessageHub* hub_;
  QLabel* strip_ = nullptr;
  QLabel* info_title_ = nullptr;
  QLabel* groups_title_ = nullptr;
  QFrame* separator_ = nullptr;
  QLabel* name_label_ = nullptr;
  QLineEdit* name_edit_ = nullptr;
  QTextEdit* description_ = nullptr;
  CGridCtrl* grid_ = nullptr;
  bool initialised_ = false;
};
