/*
 * Builds the OK and Cancel row for plan dialogs and gives both buttons one texture; the row comes
 * back without a parent layout, so the caller has to add it to its own.
 */
#include "plans/ui/plan_dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>

#include "widgets/hover_button.h"

// The colour has red in its low byte: 0x37 is 55, 0x36 is 54 and 0xFF is 255.
void ApplyPlanDialogTexture(CTexturedButton& button) { button.SetTexture(3, 8, 20, 5, 0xFF3637); }

QHBoxLayout* MakePlanDialogButtons(QDialog& dialog, std::function<void()> on_ok) {
  auto* ok = new CTexturedButton(QStringLiteral("确定"), &dialog);
  ok->setObjectName(QStringLiteral("ok"));
  auto* cancel = new CTexturedButton(QStringLiteral("取消"), &dialog);
  cancel->setObjectName(QStringLiteral("cancel"));
  for (CTexturedButton* button : {ok, cancel}) {
    button->setFixedSize(80, 28);
    ApplyPlanDialogTexture(*button);
  }
  QObject::connect(ok, &QPushButton::clicked, &dialog, std::move(on_ok));
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  return buttons;
}
