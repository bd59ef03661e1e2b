#include "shell/track_page_session.h"

#include "shell/experiment_workflow.h"
#include "shell/program_objects.h"
#include "stimulus/plan_collection.h"
#include "storage/experiment_info.h"

CPlatform* CTrackPageSession::CurrentPlatform() { return g_pCurPlatform; }

CAnimalGroupSet* CTrackPageSession::AnimalGroups() { return g_pAnimalGroupSet; }

CTrackManager* CTrackPageSession::Tracks() { return g_pTrackManager; }

std::string CTrackPageSession::ExperimentName() {
  return g_pCurExperiment != nullptr ? g_pCurExperiment->GetName() : std::string();
}

std::vector<std::string> CTrackPageSession::PlanNames() {
  return g_pPlanLibrary != nullptr ? g_pPlanLibrary->GetPlanNames() : std::vector<std::string>{};
}

bool CTrackPageSession::StoreExperimentPlatform() {
  // The platform first: a name bound to a platform that was not stored
  // would open as an experiment without its platform.
  return store_.SavePlatform() && store_.BindPlatformName();
}
