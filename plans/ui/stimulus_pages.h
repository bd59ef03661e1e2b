#pragma once

class QWidget;

// The stimulus subsystem's part of the main frame, bound to the program's
// objects: the plan page of tab 2 and the control box's self-test, which
// the frame opens once it exists.
QWidget* CreatePlanPage(QWidget* parent);
void OpenControlBoxSelfTest(QWidget* frame);
