/*
 * Picks the log file for a track, appends a report of plan deviations to it and words the
 * operator's warning. The path from PlanRunLogPath goes to AppendPlanRunLog, whose result in turn
 * tells PlanRunWarningText whether to say that the lines were logged.
 */
#include "tracking/plan_run_report.h"

#include <fstream>
#include <system_error>

#include "base/path_names.h"
#include "tracking/video_recorder.h"

namespace fs = std::filesystem;

fs::path PlanRunLogPath(const fs::path& user_folder, const std::string& experiment_name,
                        const std::string& track_name, bool recorded,
                        const std::string& recording_file,
                        std::chrono::system_clock::time_point now) {
  fs::path folder = user_folder;
  // A known recording file decides the folder whatever `recorded` says; the flag counts only while
  // the file name is still empty.
  if (!recording_file.empty()) {
    folder = fs::path(recording_file).parent_path();
  } else if (recorded) {
    folder = RecordingDayFolder(user_folder, now);
  }
  const auto name = MakeSafeFileComponent(experiment_name + "_" + track_name + ".log");
  // AppendPlanRunLog answers this empty path with false.
  if (!name) return {};
  return folder / *name;
}

bool AppendPlanRunLog(const fs::path& log, const SPlanRunReport& report) {
  if (log.empty()) return false;
  const fs::path folder = log.parent_path();
  if (!IsDirectory(folder) && !MakeDirectoryPath(folder)) return false;
  // Append mode keeps the reports of earlier tests in the same log.
  std::ofstream out(log, std::ios::binary | std::ios::app);
  if (!out) return false;
  out << "轨迹" << report.track_name << ", 通道" << report.channel_name << ", 刺激方案"
      << report.plan_name << ", 测试开始于" << report.started_at << "\n";
  for (const std::string& line : report.lines) out << line << "\n";
  out << "\n";
  // Flushing before the state is read lets a failed write of buffered text show in the result.
  out.flush();
  return static_cast<bool>(out);
}

std::string PlanRunWarningText(const SPlanRunReport& report, const fs::path& log, bool logged) {
  std::string text = "轨迹" + report.track_name + "(通道" + report.channel_name +
                     ")的刺激未能完全按刺激方案" + report.plan_name + "进行:\n";
  for (const std::string& line : report.lines) text += line + "\n";
  text += logged ? "\n以上记录已写入" + log.string() : "\n以上记录未能写入" + log.string();
  return text;
}
