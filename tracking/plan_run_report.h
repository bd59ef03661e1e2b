#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// What the stimulus plan of one camera test did not carry out as planned,
// in the plan executor's own lines (a start skipped or late, an off that
// had to be sent again or is still to go out), so that the operator learns
// of it when the test ends and the lab can see afterwards what the animal
// really received.
struct SPlanRunReport {
  std::string track_name;
  std::string channel_name;
  std::string plan_name;
  std::string experiment_name;
  std::string started_at;  // local time of the test's start, "YYYY-MM-DD HH:MM:SS"
  std::vector<std::string> lines;
};

// The text log of a track: "<experiment>_<track>.log", beside the track's
// recording when it has one, in the day folder of the recordings ("Video/
// YYYY/MM/DD" of `user_folder`, the date of `now`) when its recording is
// not finished yet, otherwise in `user_folder` beside the database. Empty
// when the names make no safe file name.
std::filesystem::path PlanRunLogPath(const std::filesystem::path& user_folder,
                                     const std::string& experiment_name,
                                     const std::string& track_name, bool recorded,
                                     const std::string& recording_file,
                                     std::chrono::system_clock::time_point now);

// Appends the report (a heading line, its lines, an empty line) to the log,
// creating its folder; false when it could not be written whole.
bool AppendPlanRunLog(const std::filesystem::path& log, const SPlanRunReport& report);

// The warning for the operator, naming where the lines were logged, or
// that they could not be.
std::string PlanRunWarningText(const SPlanRunReport& report, const std::filesystem::path& log,
                               bool logged);
