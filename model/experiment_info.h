#pragma once

#include <string>
#include <string_view>
#include <vector>

class CAnimalGroupSet;
class CExperimentResultTable;

// The current experiment: one row of table "ExperimentResult". The setters
// change the record only; the Save operations write one field to the row.
class CExperimentInfo {
 public:
  explicit CExperimentInfo(int experiment_id) : id(experiment_id) {}

  void SetName(std::string_view name) { Name = name; }
  void SetTime(std::string_view time) { Time = time; }
  void SetDescription(std::string_view description) { Discription = description; }
  void SetPlatformName(std::string_view name) { PlatformName = name; }
  std::string GetName() const { return Name; }
  std::string GetTime() const { return Time; }
  std::string GetDescription() const { return Discription; }
  std::string GetPlatformName() const { return PlatformName; }

  bool SaveName(CExperimentResultTable& table) const;
  bool SaveDescription(CExperimentResultTable& table) const;
  bool SavePlatformName(CExperimentResultTable& table) const;
  // Stores the animal text of the groups; no group clears the stored text.
  bool UpdateAnimalInfo(CExperimentResultTable& table, const CAnimalGroupSet* groups) const;
  // Stores the track list text of the ids; an empty list clears it.
  bool UpdateTrackRecordResult(CExperimentResultTable& table,
                               const std::vector<int>& track_ids) const;

  std::string Name;
  std::string Time;  // "%4d%02d%02d%02d%02d%02d" of the local creation time
  std::string Discription;
  std::string PlatformName;
  int id;
};
