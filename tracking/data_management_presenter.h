#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/prompt_service.h"
#include "tracking/result_grid.h"

class CAnimalGroupSet;
class CPlatform;
class CPlatformChangeFlags;
class CPlatformManager;
class CTrackManager;
class CTrackRecord;

// What the data management page reads of the program's current state and
// the stores it uses; the program's implementation works on the
// program-wide objects, tests give their own. Everything returned lives as
// long as the page.
class IDataPageContext {
 public:
  virtual ~IDataPageContext() = default;
  // Null before start-up made them.
  virtual CTrackManager* Tracks() = 0;
  virtual CPlatformManager* Platforms() = 0;
  virtual CPlatformChangeFlags* ChangeFlags() = 0;
  // Null when no platform is current.
  virtual CPlatform* CurrentPlatform() = 0;
  // The animal groups of the experiment; null before New or Open.
  virtual CAnimalGroupSet* AnimalGroups() = 0;
  // The name of the current experiment record.
  virtual std::string ExperimentName() = 0;
  // Where the export's file dialog starts.
  virtual std::filesystem::path UserFolder() = 0;
};

// What the page's widgets do for the presenter.
class IDataManagementView {
 public:
  virtual ~IDataManagementView() = default;
  // The grid was created anew (rows, columns, spans, sizes and texts).
  virtual void GridRebuilt() = 0;
  // Only texts of the grid changed.
  virtual void GridTextsChanged() = 0;
  // Progress 0 to 100 in the status bar; 0 hides it.
  virtual void SetProgress(int progress) = 0;
  // The list options dialog: the chosen track names, or none on Cancel.
  virtual std::optional<std::vector<std::string>> RunListOptions() = 0;
};

// The program-wide flags the page reads and clears.
struct SDataPageFlags {
  int& platform_modified_flags;  // PlatformModifiedBits of the current platform
  bool& acquisition_running;     // a test runs on some channel
};

// The decisions of the data management page: building the results grid
// from the experiment's tracks, refreshing every tested track's results with
// the current platform's thresholds and scale, choosing the listed tracks
// and exporting the grid to a workbook. UI thread only; the refresh blocks
// it for the whole re-analysis.
class CDataManagementPresenter {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;

  static constexpr const char* kBusyCaption = "刷新指标";
  static constexpr const char* kBusyText = "正在采集分析数据,此时不能刷新指标";
  static constexpr const char* kExportCaption = "导出指标";
  static constexpr const char* kExportDoneText = "表格导出成功";
  // Texts of the page's own.
  static constexpr const char* kExportFailedText = "表格导出失败, 文件未能写入";
  static constexpr const char* kRefreshStoreFailedText =
      "以下轨迹的新指标未能保存, 数据库中保留原有结果:";

  CDataManagementPresenter(IDataPageContext& context, IPromptService& prompt,
                           IDataManagementView& view, SDataPageFlags flags, Sleeper sleeper);

  CResultGrid& Grid() { return grid_; }
  const CResultGrid& Grid() const { return grid_; }
  bool IsGridBuilt() const { return built_; }
  const std::vector<std::string>& FieldNames() const { return field_names_; }

  // The layout placed the grid at that height: the first placement with a
  // real height builds the grid, and every later one fits its rows to the
  // height, keeping what the grid lists.
  void OnGridPlaced(int height_px);

  // Track results changed, or an experiment was opened: the grid is built
  // again and lists every tested track.
  void OnResultsChanged();
  // The animal fields changed: the grid is built again with headings and
  // empty rows.
  void OnFieldColumnsChanged(int what);

  // The three commands of the page.
  void OnRefreshResults();
  void OnListOptions();
  void OnExport();

  // Creates the grid anew with its headings (the field columns of the
  // current platform's animal fields) and empty rows.
  void BuildResultGrid();
  // Empties the data rows and adds a row for every tested track.
  void RefillResultGrid();
  // Writes the grid's export rows to `path` and tells the operator how it
  // went; false when nothing could be written.
  bool ExportGridToXls(const std::filesystem::path& path);
  // The field column headings of the current platform's animal fields.
  void ReloadFieldNames();

 private:
  bool RefuseWhileAcquiring();
  // Re-analyses and stores one track; false when its new results could not
  // be stored (the analyser then shows the stored ones again).
  bool RefreshTrack(CTrackManager& tracks, CTrackRecord& track);
  void AddTrackRow(int& row, CTrackRecord& track);

  IDataPageContext& context_;
  IPromptService& prompt_;
  IDataManagementView& view_;
  SDataPageFlags flags_;
  Sleeper sleep_;
  CResultGrid grid_;
  std::vector<std::string> field_names_;
  int grid_height_px_ = 0;
  bool built_ = false;
};
