#include "tracking/data_management_presenter.h"

#include <unordered_set>

#include "model/platform.h"
#include "model/platform_change_flags.h"
#include "model/track_record.h"
#include "storage/platform_manager.h"
#include "tracking/statis_table.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"

using namespace std::chrono_literals;

CDataManagementPresenter::CDataManagementPresenter(IDataPageContext& context, IPromptService& prompt,
                                                   IDataManagementView& view, SDataPageFlags flags,
                                                   Sleeper sleeper)
    : context_(context), prompt_(prompt), view_(view), flags_(flags), sleep_(std::move(sleeper)) {}

void CDataManagementPresenter::OnGridPlaced(int height_px) {
  // The tab window lays its pages out once before they have a size: a grid
  // built then would have no row at all.
  if (height_px <= 0) return;
  grid_height_px_ = height_px;
  if (!built_) {
    BuildResultGrid();
  } else if (grid_.FitHeight(height_px)) {
    view_.GridRebuilt();
  }
}

void CDataManagementPresenter::OnResultsChanged() {
  BuildResultGrid();
  RefillResultGrid();
}

void CDataManagementPresenter::OnFieldColumnsChanged(int /*what*/) { BuildResultGrid(); }

void CDataManagementPresenter::BuildResultGrid() {
  // The field columns follow the current platform at every build: a field
  // added to a new platform is announced without asking for its name to be
  // read, and a new platform is not announced at all, so names kept from
  // an earlier message would head the wrong columns.
  ReloadFieldNames();
  CTrackManager* tracks = context_.Tracks();
  const int used_rows = tracks != nullptr && context_.CurrentPlatform() != nullptr
                            ? tracks->GetTrackCount() + CResultGrid::kHeadingRows
                            : 0;
  grid_.Build(field_names_, used_rows, grid_height_px_);
  built_ = true;
  view_.GridRebuilt();
}

void CDataManagementPresenter::AddTrackRow(int& row, CTrackRecord& track) {
  CTrackManager* tracks = context_.Tracks();
  const CTrackAnalyzer* analyser = tracks->GetCurrentAnalyzer();
  if (analyser == nullptr) return;
  grid_.AddTrackRow(row, context_.ExperimentName(), track, *analyser, context_.AnimalGroups());
}

void CDataManagementPresenter::RefillResultGrid() {
  grid_.ClearDataRows();
  CTrackManager* tracks = context_.Tracks();
  if (tracks != nullptr && !tracks->IsEmpty()) {
    int row = CResultGrid::kHeadingRows;
    tracks->MoveFirst();
    do {
      CTrackRecord* track = tracks->GetCurrentTrack();
      if (track != nullptr && track->HasData) AddTrackRow(row, *track);
    } while (tracks->MoveNext());
  }
  view_.GridTextsChanged();
}

bool CDataManagementPresenter::RefuseWhileAcquiring() {
  if (!flags_.acquisition_running) return false;
  prompt_.ShowMessage(kBusyCaption, kBusyText, PromptIcon::Warning);
  return true;
}

void CDataManagementPresenter::OnRefreshResults() {
  if (RefuseWhileAcquiring()) return;
  BuildResultGrid();
  CTrackManager* tracks = context_.Tracks();
  if (tracks == nullptr || tracks->IsEmpty()) return;

  for (int p = 0; p < 100; p += 10) {
    sleep_(20ms);
    view_.SetProgress(p);
  }
  view_.SetProgress(0);

  // New thresholds or a new scale are stored with the results they give.
  // A failed store keeps the change bits, so the next save tries again.
  CPlatform* platform = context_.CurrentPlatform();
  CPlatformManager* platforms = context_.Platforms();
  CPlatformChangeFlags* changes = context_.ChangeFlags();
  if (platform != nullptr && platforms != nullptr && changes != nullptr &&
      ((flags_.platform_modified_flags & PLATFORM_MOD_STATES) != 0 || changes->AnyScaleChanged())) {
    platforms->SaveCurrentPlatform(*platform, flags_.platform_modified_flags, *changes);
  }

  std::vector<std::string> failed;
  tracks->MoveFirst();
  do {
    CTrackRecord* track = tracks->GetCurrentTrack();
    if (track == nullptr || !track->HasData) continue;
    if (!RefreshTrack(*tracks, *track)) failed.push_back(track->GetTrackName());
    sleep_(10ms);
  } while (tracks->MoveNext());

  RefillResultGrid();
  if (!failed.empty()) {
    std::string text = kRefreshStoreFailedText;
    for (const std::string& name : failed) text += "\n" + name;
    prompt_.ShowMessage(kBusyCaption, text, PromptIcon::Warning);
  }
}

bool CDataManagementPresenter::RefreshTrack(CTrackManager& tracks, CTrackRecord& track) {
  CTrackAnalyzer* analyser = tracks.FindAnalyzer(track.GetTrackName());
  // A track whose points cannot be read is left out; the storage has told.
  if (analyser == nullptr || !tracks.LoadTrackSet(track)) return true;
  // A track whose plan is gone (or whose channel is no longer on the
  // platform) is left out too: without its segments the analysis would
  // overwrite good indexes with zeros. The analyser has told.
  if (!analyser->ReanalyseTrack(track)) {
    track.ClearTrackSet();
    return true;
  }
  // The points are as stored; what is written again is what was derived
  // from them: the state set, the speed set and the indexes, in one
  // transaction. An empty point set keeps its stored bytes.
  track.ClearTrackSet();
  if (tracks.SaveTrack(track)) return true;
  // The stored rows are the old ones: show those again, not results that
  // exist nowhere else.
  if (analyser->BindTrack(track)) {
    tracks.GetIndexTable().ReadIndexes(analyser->GetSegments(), track.TrackRecordID);
    analyser->ComputeIndexes(track);
  }
  return false;
}

void CDataManagementPresenter::OnListOptions() {
  if (RefuseWhileAcquiring()) return;
  const std::optional<std::vector<std::string>> chosen = view_.RunListOptions();
  if (!chosen) return;
  grid_.ClearDataRows();
  CTrackManager* tracks = context_.Tracks();
  if (!chosen->empty() && tracks != nullptr && !tracks->IsEmpty()) {
    const std::unordered_set<std::string> names(chosen->begin(), chosen->end());
    int row = CResultGrid::kHeadingRows;
    tracks->MoveFirst();
    do {
      CTrackRecord* track = tracks->GetCurrentTrack();
      if (track == nullptr || !track->HasData || names.count(track->GetTrackName()) == 0) continue;
      tracks->LoadTrackSet(*track);  // its result is not needed for the row
      AddTrackRow(row, *track);
      track->ClearTrackSet();
    } while (tracks->MoveNext());
  }
  view_.GridTextsChanged();
}

void CDataManagementPresenter::OnExport() {
  FileDialogRequest request;
  request.title = "请选择导出表格文件路径";
  request.filter = "excel file(*.xls)";
  request.default_suffix = "xls";
  request.initial_folder = context_.UserFolder();
  const std::optional<std::filesystem::path> path = prompt_.AskSaveFile(request);
  if (path) ExportGridToXls(*path);
}

bool CDataManagementPresenter::ExportGridToXls(const std::filesystem::path& path) {
  const bool saved = ExportTextTable(grid_.ExportTexts(), path);
  if (saved) {
    prompt_.ShowMessage(kExportCaption, kExportDoneText, PromptIcon::Information);
  } else {
    prompt_.ShowMessage(kExportCaption, kExportFailedText, PromptIcon::Warning);
  }
  return saved;
}

void CDataManagementPresenter::ReloadFieldNames() {
  field_names_.clear();
  const CPlatform* platform = context_.CurrentPlatform();
  if (platform == nullptr) return;
  for (int k = 0; k < platform->GetAnimalFieldCount(); ++k) {
    std::string name, unit, description;
    int type = 0;
    if (platform->GetAnimalField(k, name, type, unit, description)) {
      field_names_.push_back(FieldColumnHeading(name, type, unit));
    }
  }
}
