/*
 * Answers the track events page from the program-wide objects as they stand at each call; only
 * storing the platform goes through the experiment store.
 */
#include "app/track_page_session.h"

#include "model/experiment_info.h"
#include "program/experiment_workflow.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "storage/plan_collection.h"
#include "tracking/tracking_context.h"

// Dereferenced unchecked: valid only after CreateProgramObjects and until ExitInstance deletes the
// context.
ITrackingContext& CTrackPageSession::TrackingContext() { return *g_pTrackingContext; }

CPlatform* CTrackPageSession::CurrentPlatform() { return g_pCurPlatform; }

CAnimalGroupSet* CTrackPageSession::AnimalGroups() { return g_pAnimalGroupSet; }

CTrackManager* CTrackPageSession::Tracks() { return g_pTrackManager; }

std::string CTrackPageSession::ExperimentName() {
  return g_pCurExperiment != nullptr ? g_pCurExperiment->GetName() : std::string();
}

CExperimentInfo* CTrackPageSession::CurrentExperiment() { return g_pCurExperiment; }

CExperimentResultTable* CTrackPageSession::ExperimentTable() { return g_pExperimentResultTable; }

std::filesystem::path CTrackPageSession::UserFolder() { return g_strUserDir; }

std::vector<std::string> CTrackPageSession::PlanNames() {
  // A missing library gives an empty list.
  return g_pPlanLibrary != nullptr ? g_pPlanLibrary->GetPlanNames() : std::vector<std::string>{};
}

// A failed save skips the binding, leaving the experiment's platform name as it was; a failed
// binding also gives false, but the save is not undone.
bool CTrackPageSession::StoreExperimentPlatform() {
  // The platform first: a name bound to a platform that was not stored
  // would open as an experiment without its platform.
  return store_.SavePlatform() && store_.BindPlatformName();
}
