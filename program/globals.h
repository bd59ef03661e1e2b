#pragma once

#include <string>

// The program-wide state of the one run: the logged-in user and the one
// experiment. This is the application's wiring only: core classes never read
// these, they are handed what they use.

// The logged-in user's name; empty until the login dialog ends.
extern std::string g_strUserName;
// The user's folder (Database/<user> under the program folder): home of the
// user's database, the experiment files, "temp.kelvora" and the recordings.
extern std::string g_strUserDir;

// 0 no experiment, 1 new experiment, 2 experiment opened from a file.
extern int g_nExperimentMode;
// Unsaved changes of the current experiment (see ModifiedFlag).
extern int g_nModifiedFlags;
// Changed parts of the current platform: 2 video source, 8 detection
// settings, 0x10 state thresholds, 0x20 animal fields.
extern int g_nPlatformModifiedFlags;
// The current new experiment has its first track; never cleared.
extern bool g_bExperimentStarted;
// A test is running on some channel.
extern bool g_bAcquisitionRunning;

namespace ModifiedFlag {
constexpr int kPlatform = 0x08;  // a platform was created or loaded
constexpr int kTracks = 0x10;    // tracks were added, deleted, tested or re-tested
}  // namespace ModifiedFlag

// The stimulus kinds (0 to 3) and the behaviour states, as the chart shows
// them.
extern const char* const g_astrKindAndStateNames[7];
