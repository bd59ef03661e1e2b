#pragma once

#include <filesystem>

// The experiment file (".kelvora") the user saves and opens: an INI file
// whose section "Experiment" holds one key, "Key", the experiment's id in
// table "ExperimentResult". A new experiment keeps its file as
// "temp.kelvora" in the user folder until it is first saved; start-up takes
// a "temp.kelvora" left behind as the sign of an unsaved experiment.
class CExperimentFile {
 public:
  static constexpr char kTempFileName[] = "temp.kelvora";
  // Where New writes the next temporary file before it replaces the old.
  static constexpr char kFreshTempFileName[] = ".temp.kelvora.new";

  // A new experiment: no file yet.
  explicit CExperimentFile(const std::filesystem::path& user_folder);
  // An experiment opened from `path`.
  CExperimentFile(const std::filesystem::path& user_folder, std::filesystem::path path);

  // Writes "temp.kelvora" anew with the experiment's id. False when it could
  // not be written.
  bool New(int experiment_id);
  // Writes the id into the file at the path (other sections of an existing
  // file stay) and reads it back; only then is "temp.kelvora" deleted and the
  // file marked as saved. False, with the temporary file kept and the mark
  // unchanged, when the file could not be written or does not read back.
  bool Save(int experiment_id);
  // Reads "Key" (0 when missing) from the file at the path and marks the
  // file as present. False, creating nothing and reading no key, when there
  // is no file at the path.
  bool Open();

  const std::filesystem::path& GetPath() const { return path_; }
  void SetPath(std::filesystem::path path) { path_ = std::move(path); }
  const std::filesystem::path& GetTempPath() const { return temp_path_; }
  bool HasFile() const { return has_file_; }
  int GetKey() const { return key_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path temp_path_;
  bool has_file_ = false;
  int key_ = -1;
};
