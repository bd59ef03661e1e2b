/*
 * Forwards the page's queries to the program-wide pointers unchecked, so the page itself must
 * handle null, as when no platform is current.
 */
#include "app/info_page_session.h"

#include "program/program_objects.h"

CExperimentInfo* CInfoPageSession::CurrentExperiment() { return g_pCurExperiment; }
CAnimalGroupSet* CInfoPageSession::AnimalGroups() { return g_pAnimalGroupSet; }
const CPlatform* CInfoPageSession::CurrentPlatform() { return g_pCurPlatform; }
CExperimentResultTable* CInfoPageSession::ExperimentTable() { return g_pExperimentResultTable; }
const CTrackManager* CInfoPageSession::Tracks() { return g_pTrackManager; }
