#pragma once

// The program-wide objects, reached by every subsystem through these
// pointers. Start-up (CKelvoraApp::InitInstance) creates them after the
// login, in this order, each given the user's database where it takes one;
// shutdown (CKelvoraApp::ExitInstance) deletes them in its own order. All
// are null before start-up. Core classes never read them: they are handed
// what they use.
//
// The start-up order makes the plan library before the track manager,
// since the tracking context the track manager reads holds the library.

class CAdoConnection;
class CAnimalGroupSet;
class CCameraFrameSource;
class CControlBox;
class CExperimentFile;
class CExperimentInfo;
class CExperimentResultTable;
class CIniFile;
class CPlanCollection;
class CPlatform;
class CPlatformManager;
class CPlatformChangeFlags;
class CSightrel;
class CTrackManager;
class CTrackingContext;
class RS232;

// The connection to the user's database.
extern CAdoConnection* g_pAdoConnection;
// The stored platforms.
extern CPlatformManager* g_pPlatformManager;
// The tracks of the experiment, and the context they read the current
// platform and the plans from.
extern CTrackManager* g_pTrackManager;
extern CTrackingContext* g_pTrackingContext;
// Table "ExperimentResult".
extern CExperimentResultTable* g_pExperimentResultTable;
// Unsaved changes of the channels of the current platform.
extern CPlatformChangeFlags* g_pPlatformChangeFlags;
// The stimulus plans; deleted at shutdown once no executor runs.
extern CPlanCollection* g_pPlanLibrary;
// The camera frames (640 x 480); closed, then deleted at shutdown.
extern CCameraFrameSource* g_pCameraSource;
// The settings file config.ini in the program folder.
extern CIniFile* g_pConfigIni;
// The stimulus control box; deleted at shutdown once no executor runs.
extern CControlBox* g_pControlBox;
// The program's one serial port, made before start-up; never deleted.
extern RS232* g_pSerialPort;

// The current experiment, its animal groups and its experiment file: made
// by New and Open.
extern CExperimentInfo* g_pCurExperiment;
extern CAnimalGroupSet* g_pAnimalGroupSet;
extern CExperimentFile* g_pExperimentFile;

// The current platform: set by the platform view and by Open; null when
// none. Replace it only through ReplaceCurrentPlatform().
extern CPlatform* g_pCurPlatform;

// Makes `platform` (owned from now on; null for none) the current platform:
// the old one is deleted and the tracking context is told.
void ReplaceCurrentPlatform(CPlatform* platform);

// The two detectors, made by the platform view when a platform becomes
// current: the first for its live preview, the second for the track events
// view and the replay.
extern CSightrel* g_pDetector1;
extern CSightrel* g_pDetector2;
