#pragma once

#include <functional>

class CTexturedButton;
class QDialog;
class QHBoxLayout;

// The buttons of the plan dialogs carry the standard texture in
// RGB(55, 54, 255).
void ApplyPlanDialogTexture(CTexturedButton& button);

// "确定" and "取消" of a plan dialog, right-aligned in a row ("ok" and
// "cancel"): OK runs `on_ok`, which accepts when the values pass; Cancel
// rejects.
QHBoxLayout* MakePlanDialogButtons(QDialog& dialog, std::function<void()> on_ok);
