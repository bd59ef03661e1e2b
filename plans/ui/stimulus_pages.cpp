/*
 * Connects the plan page and the control box self-test to the program-wide objects, so that the
 * page takes them through a services structure. Both functions do nothing without the object they
 * depend on.
 */
#include "plans/ui/stimulus_pages.h"

#include <QGuiApplication>
#include <QScreen>

#include "plans/ui/control_box_auto_check_dlg.h"
#include "plans/ui/io_plan_form.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "tracking/track_manager.h"
#include "widgets/message_hub.h"

QWidget* CreatePlanPage(QWidget* parent) {
  // Without a plan library there is no page, so the caller must expect null.
  if (g_pPlanLibrary == nullptr) return nullptr;
  PlanPageServices services;
  services.library = g_pPlanLibrary;
  // The functions read the globals at the time of each call and so follow later changes; the
  // pointers to the library, box, port, config and hub are copied once, here. Without a track
  // manager no plan counts as used and a rename reports failure.
  services.environment.is_plan_used = [](std::string_view plan) {
    return g_pTrackManager != nullptr && g_pTrackManager->IsPlanUsed(plan);
  };
  services.environment.rename_plan = [](std::string_view old_name, std::string_view new_name) {
    return g_pTrackManager != nullptr && g_pTrackManager->RenamePlan(old_name, new_name);
  };
  services.environment.experiment_mode = [] { return g_nExperimentMode; };
  services.environment.experiment_started = [] { return g_bExperimentStarted; };
  services.environment.acquisition_running = [] { return g_bAcquisitionRunning; };
  services.current_platform = [] { return g_pCurPlatform; };
  services.box = g_pControlBox;
  services.port = g_pSerialPort;
  services.config = g_pConfigIni;
  services.hub = g_pMessageHub;
  return new CIOPlanForm(std::move(services), parent);
}

void OpenControlBoxSelfTest(QWidget* frame) {
  if (g_pControlBox == nullptr) return;
  // Modeless, owned by the frame, and kept (hidden) after Cancel.
  auto* dialog = new CControlBoxAutoCheckDlg(*g_pControlBox, frame);
  dialog->setModal(false);
  // Sized before centring, as the position is worked out from the size.
  dialog->adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = dialog->frameGeometry();
    area.moveCenter(screen->availableGeometry().center());
    dialog->move(area.topLeft());
  }
  dialog->show();
}
