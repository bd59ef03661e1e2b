#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;

// "新建IO方案": the name of a new plan, or of a copy in its save-as form
// ("刺激方案另存为"). OK refuses an empty name and, once any plan exists,
// a name equal to an existing one apart from letter case; an accepted name
// is then returned upper-cased.
//
// Child object names: "name", "ok", "cancel".
class CIOPlanNameDlg final : public QDialog {
  Q_OBJECT

 public:
  // `names`: the plan library's names at this moment.
  CIOPlanNameDlg(std::vector<std::string> names, const std::string& name = {},
                 QWidget* parent = nullptr);

  void SetSaveAs(bool save_as);
  bool IsSaveAs() const { return save_as_; }
  // The name after OK.
  const std::string& Name() const { return name_; }

 private:
  void OnOk();

  std::vector<std::string> names_;
  std::string name_;
  bool save_as_ = false;
  QLineEdit* edit_;
};
