/*
 * Looks up the program-wide pointers afresh at each call; opening an experiment deletes the old
 * animal groups, so a pointer kept across that would dangle.
 */
#include "app/data_page_session.h"

#include "model/experiment_info.h"
#include "program/globals.h"
#include "program/program_objects.h"

CTrackManager* CDataPageSession::Tracks() { return g_pTrackManager; }

CPlatformManager* CDataPageSession::Platforms() { return g_pPlatformManager; }

CPlatformChangeFlags* CDataPageSession::ChangeFlags() { return g_pPlatformChangeFlags; }

CPlatform* CDataPageSession::CurrentPlatform() { return g_pCurPlatform; }

CAnimalGroupSet* CDataPageSession::AnimalGroups() { return g_pAnimalGroupSet; }

std::string CDataPageSession::ExperimentName() {
  // Without a current experiment the name is empty.
  return g_pCurExperiment != nullptr ? g_pCurExperiment->GetName() : std::string();
}

std::filesystem::path CDataPageSession::UserFolder() { return g_strUserDir; }
