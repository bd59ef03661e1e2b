#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/experiment_info.h"
#include "storage/table_access.h"
#include "storage/track_loader.h"

class CAnimalGroupSet;
class CPlatform;
class CPlatformManager;

// One row of "ExperimentResult" as stored.
struct ExperimentRow {
  std::unique_ptr<CExperimentInfo> info;
  bool has_platform_name = false;          // "PlatformName" is not NULL
  std::optional<std::string> animal_info;  // the animal text, when the row holds one
  std::optional<std::string> track_list;   // the track list text, when the row holds one
};

// What opening an experiment gives: its record, its platform (null when the
// row names none or no stored platform has that name) and its animal groups
// (empty when the row holds no animal text); its tracks are in the track
// loader.
struct OpenedExperiment {
  std::unique_ptr<CExperimentInfo> info;
  bool has_platform_name = false;
  std::unique_ptr<CPlatform> platform;
  std::unique_ptr<CAnimalGroupSet> groups;
};

// Table "ExperimentResult": one row per experiment with its name, creation
// time, description, platform name and two INI texts kept as bytes, the
// animal text ("AnimalInfo") and the track list text ("TrackRecordResult").
// Every operation reports its fixed text through the connection's sink when
// the database fails, and returns false or null; a missing row gives false
// or null without a text.
class CExperimentResultTable : public CTableAccess {
 public:
  static constexpr char kTableName[] = "ExperimentResult";
  // Told when an opened row's animal text or track list text is damaged.
  static constexpr char kDamagedTextsText[] = "读取动物信息或轨迹数据信息异常";

  explicit CExperimentResultTable(CAdoConnection& connection);

  // Adds a row whose "Time" is the local time now; null on failure.
  std::unique_ptr<CExperimentInfo> CreateExperiment();
  // The same with a given local time (year, month 1 to 12 as tm_mon + 1, ...).
  std::unique_ptr<CExperimentInfo> CreateExperimentAt(const std::tm& local_time);
  // "%4d%02d%02d%02d%02d%02d" of the time.
  static std::string FormatCreationTime(const std::tm& local_time);

  // True when a row has that id.
  bool FindById(int id);

  bool SaveName(int id, std::string_view name);
  bool SaveDescription(int id, std::string_view description);
  bool SavePlatformName(int id, std::string_view platform_name);

  // Stores the animal text of the groups; when there is no group the stored
  // text is cleared, so deleted groups never come back.
  bool UpdateAnimalInfo(int id, const CAnimalGroupSet* groups);
  // Stores the track list text; an empty list clears the stored text.
  bool UpdateTrackRecordResult(int id, const std::vector<int>& track_ids);

  // Reads row id; an empty `info` when there is none or the read failed.
  ExperimentRow ReadExperiment(int id);

  // Opens experiment id: reads its row; when it names a platform, loads that
  // platform and hands it (null when there is no such platform) to
  // `make_current`, which makes it the current platform of the tracking
  // context before the tracks are read; builds its animal groups; and has
  // `tracks` (the track manager) load the listed tracks, bound to that platform and
  // ordered by those groups. An empty `info` when there is no such row. A
  // damaged animal or track list text is reported with kDamagedTextsText
  // and opens with what could be read.
  OpenedExperiment OpenExperiment(int id, CPlatformManager& platforms, ITrackLoader& tracks,
                                  const std::function<void(CPlatform*)>& make_current);

 private:
  bool WriteTextColumn(int id, const char* column, std::string_view value,
                       const char* failure_text);
  bool WriteBlobColumn(int id, const char* column, const std::string& bytes,
                       const char* failure_text);
};
