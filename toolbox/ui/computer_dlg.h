#pragma once

#include <map>

#include "widgets/my_model_dialog.h"

class CCaptionGroupBox;
class CHoverButton;
class CRoundFrameButton;
class QLineEdit;

// The Tools menu's calculator: a keypad that builds an expression in an edit
// box and a compute key that evaluates it (CCalcExpression). The result, or
// the reason it cannot be computed, replaces the expression, selected, so
// that the next key appends to it.
class CComputerDlg : public CMyModelDialog {
  Q_OBJECT

 public:
  // Control ids of the keys that are not appended texts.
  static constexpr int kBackspaceKey = 1016;
  static constexpr int kClearKey = 1024;

  explicit CComputerDlg(QWidget* parent = nullptr);

  QLineEdit* Edit() const { return edit_; }
  // A key by its control id, or null.
  CHoverButton* Key(int control_id) const;
  CRoundFrameButton* ComputeKey() const { return compute_; }

  void OnCompute();

 private:
  void OnKey(int control_id, const QString& text);
  void ShowText(const QString& text);

  QLineEdit* edit_ = nullptr;
  std::map<int, CHoverButton*> keys_;
  CRoundFrameButton* compute_ = nullptr;
  CCaptionGroupBox* group_ = nullptr;
};
