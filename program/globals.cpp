/*
 * Defines the run-wide user and experiment state with its starting values: no user, no experiment,
 * nothing changed and nothing running.
 */
#include "program/globals.h"

std::string g_strUserName;
std::string g_strUserDir;
int g_nExperimentMode = 0;
int g_nModifiedFlags = 0;
int g_nPlatformModifiedFlags = 0;
bool g_bExperimentStarted = false;
bool g_bAcquisitionRunning = false;

const char* const g_astrKindAndStateNames[7] = {"声刺激",   "光刺激",     "电刺激",  "白噪声",
                                                "Freezing", "Immobility", "Mobility"};
