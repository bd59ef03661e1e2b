/*
 * Asks for a plan name and closes with OK only after `CheckPlanName` accepts the text against the
 * names given at construction. Until then `Name` returns the initial name, also after a cancel.
 * The save-as switch changes the window title and the flag, not the check.
 */
#include "plans/ui/io_plan_name_dlg.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "plans/plan_dialog_rules.h"
#include "plans/ui/plan_dialog_buttons.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

CIOPlanNameDlg::CIOPlanNameDlg(std::vector<std::string> names, const std::string& name,
                               QWidget* parent)
    : QDialog(parent), names_(std::move(names)), name_(name) {
  setWindowTitle(QStringLiteral("新建IO方案"));
  setWindowIcon(QIcon(ResourcePicture(331)));
  edit_ = new QLineEdit(QString::fromStdString(name), this);
  edit_->setObjectName(QStringLiteral("name"));
  edit_->setMinimumWidth(220);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("请输入方案名称:"), this));
  layout->addWidget(edit_);
  layout->addLayout(MakePlanDialogButtons(*this, [this] { OnOk(); }));
}

void CIOPlanNameDlg::SetSaveAs(bool save_as) {
  save_as_ = save_as;
  setWindowTitle(save_as ? QStringLiteral("刺激方案另存为") : QStringLiteral("新建IO方案"));
}

void CIOPlanNameDlg::OnOk() {
  const PlanNameCheck check = CheckPlanName(edit_->text().toStdString(), names_);
  if (!check.accepted) {
    ShowMessage(QString::fromStdString(check.caption), QString::fromStdString(check.text),
                PromptIcon::Warning);
    // The dialog stays open with the typed text, ready for correction.
    edit_->setFocus();
    return;
  }
  // Takes the checked form of the name, which may differ from the typed text, so the edit is
  // updated to match.
  name_ = check.name;
  edit_->setText(QString::fromStdString(name_));
  accept();
}
