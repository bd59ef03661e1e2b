#include "storage/experiment_file.h"

#include <system_error>

#include "base/ini_file.h"

namespace {

constexpr char kSection[] = "Experiment";
constexpr char kKey[] = "Key";

// Writes the id and checks that the file now gives it back.
bool WriteKey(const std::filesystem::path& path, int experiment_id) {
  CIniFile ini;
  if (!ini.SetFile(path)) return false;
  if (!ini.WriteInt(kSection, kKey, experiment_id)) return false;
  CIniFile check;
  if (!check.SetFile(path)) return false;
  // Any other value as default: a missing key must not pass as the id.
  const int fallback = experiment_id == 0 ? 1 : ~experiment_id;
  return check.GetInt(kSection, kKey, fallback) == experiment_id;
}

}  // namespace

CExperimentFile::CExperimentFile(const std::filesystem::path& user_folder)
    : temp_path_(user_folder / kTempFileName) {}

CExperimentFile::CExperimentFile(const std::filesystem::path& user_folder,
                                 std::filesystem::path path)
    : path_(std::move(path)), temp_path_(user_folder / kTempFileName) {}

bool CExperimentFile::New(int experiment_id) {
  // The new file is written and checked under a name of its own, then
  // renamed over the old one: whenever the program stops, one of the two
  // is there whole.
  const std::filesystem::path fresh = temp_path_.parent_path() / kFreshTempFileName;
  std::error_code error;
  std::filesystem::remove(fresh, error);
  if (!WriteKey(fresh, experiment_id) ||
      (std::filesystem::rename(fresh, temp_path_, error), error)) {
    std::filesystem::remove(fresh, error);
    return false;
  }
  return true;
}

bool CExperimentFile::Save(int experiment_id) {
  if (path_.empty()) return false;
  if (!WriteKey(path_, experiment_id)) return false;
  std::error_code error;
  // Saving onto the temporary file itself must not delete what was just written.
  if (!std::filesystem::equivalent(path_, temp_path_, error)) {
    std::filesystem::remove(temp_path_, error);
  }
  has_file_ = true;
  return true;
}

bool CExperimentFile::Open() {
  // A name typed into the file dialog may name no file; opening it must not
  // leave an empty experiment file behind.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path_, error)) return false;
  CIniFile ini;
  key_ = ini.SetFile(path_) ? ini.GetInt(kSection, kKey, 0) : 0;
  has_file_ = true;
  return true;
}
