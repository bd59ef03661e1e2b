/*
 * Defines the shared object pointers, null except for the serial port, and the one function that
 * swaps the current platform.
 */
#include "program/program_objects.h"

#include "model/platform.h"
#include "stimulus/rs232.h"
#include "tracking/tracking_context.h"

CAdoConnection* g_pAdoConnection = nullptr;
CPlatformManager* g_pPlatformManager = nullptr;
CTrackManager* g_pTrackManager = nullptr;
CTrackingContext* g_pTrackingContext = nullptr;
CExperimentResultTable* g_pExperimentResultTable = nullptr;
CPlatformChangeFlags* g_pPlatformChangeFlags = nullptr;
CPlanCollection* g_pPlanLibrary = nullptr;
CCameraFrameSource* g_pCameraSource = nullptr;
CIniFile* g_pConfigIni = nullptr;
CControlBox* g_pControlBox = nullptr;
// Made when the program is loaded; its construction only clears it.
RS232* g_pSerialPort = new RS232();

CExperimentInfo* g_pCurExperiment = nullptr;
CAnimalGroupSet* g_pAnimalGroupSet = nullptr;
CExperimentFile* g_pExperimentFile = nullptr;

CPlatform* g_pCurPlatform = nullptr;

void ReplaceCurrentPlatform(CPlatform* platform) {
  // Without this check, passing the current platform again would delete it and leave the pointer
  // dangling.
  if (platform == g_pCurPlatform) return;
  // The context is told before the delete, so that it does not go on holding a deleted platform.
  if (g_pTrackingContext != nullptr) g_pTrackingContext->SetCurrentPlatform(platform);
  delete g_pCurPlatform;
  g_pCurPlatform = platform;
}

CSightrel* g_pDetector1 = nullptr;
CSightrel* g_pDetector2 = nullptr;
