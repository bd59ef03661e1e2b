#include "app/experiment_session.h"

#include "model/animal_group_set.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "storage/experiment_file.h"
#include "storage/experiment_ini_texts.h"
#include "storage/experiment_result_table.h"
#include "storage/platform_manager.h"
#include "tracking/track_manager.h"

namespace fs = std::filesystem;

bool CExperimentSession::CreateExperiment() {
  if (g_pExperimentResultTable == nullptr) return false;
  auto experiment = g_pExperimentResultTable->CreateExperiment();
  if (!experiment) return false;  // the table has told why
  delete g_pAnimalGroupSet;
  g_pAnimalGroupSet = new CAnimalGroupSet();
  delete g_pCurExperiment;
  g_pCurExperiment = experiment.release();
  delete g_pExperimentFile;
  g_pExperimentFile = new CExperimentFile(fs::path(g_strUserDir));
  if (!g_pExperimentFile->New(g_pCurExperiment->id)) {
    sink_.Report("临时实验文件temp.kelvora无法写入");
  }
  return true;
}

IExperimentStore::OpenResult CExperimentSession::OpenExperiment(const fs::path& file) {
  if (g_pExperimentResultTable == nullptr) return OpenResult::kNoExperiment;
  auto experiment_file = std::make_unique<CExperimentFile>(fs::path(g_strUserDir), file);
  if (!experiment_file->Open()) return OpenResult::kNoFile;
  ExperimentRow row = g_pExperimentResultTable->ReadExperiment(experiment_file->GetKey());
  if (!row.info) return OpenResult::kNoExperiment;
  delete g_pExperimentFile;
  g_pExperimentFile = experiment_file.release();
  delete g_pCurExperiment;
  g_pCurExperiment = row.info.release();
  if (row.has_platform_name) {
    // The experiment's platform becomes current; none when it is no longer
    // stored.
    std::unique_ptr<CPlatform> platform;
    if (g_pPlatformManager != nullptr) platform = g_pPlatformManager->LoadPlatform(g_pCurExperiment->GetPlatformName());
    ReplaceCurrentPlatform(platform.release());
  }
  // The opened experiment's groups and tracks replace whatever the session
  // held; a row without an animal text or track list has none.
  // Damaged texts are reported once; the experiment opens with what could
  // be read.
  bool animals_damaged = false;
  bool tracks_damaged = false;
  std::unique_ptr<CAnimalGroupSet> groups;
  if (row.animal_info) groups = ParseAnimalInfoText(*row.animal_info, animals_damaged);
  if (!groups) groups = std::make_unique<CAnimalGroupSet>();
  delete g_pAnimalGroupSet;
  g_pAnimalGroupSet = groups.release();
  const std::vector<int> ids =
      row.track_list ? ParseTrackIdListText(*row.track_list, tracks_damaged) : std::vector<int>{};
  if (animals_damaged || tracks_damaged) sink_.Report(CExperimentResultTable::kDamagedTextsText);
  if (g_pTrackManager != nullptr) {
    // Tracks that cannot be read are skipped (their texts have been shown);
    // the experiment opens with the others.
    g_pTrackManager->LoadTracks(ids, g_pAnimalGroupSet);
    // Tests a crash interrupted are told once, all together.
    const std::string interrupted = InterruptedTestsText(g_pTrackManager->GetInterruptedTests());
    if (!interrupted.empty()) sink_.Report(interrupted);
  }
  return OpenResult::kOpened;
}

std::string CExperimentSession::ExperimentName() const {
  return g_pCurExperiment != nullptr ? g_pCurExperiment->GetName() : std::string();
}

std::string CExperimentSession::ExperimentTime() const {
  return g_pCurExperiment != nullptr ? g_pCurExperiment->GetTime() : std::string();
}

bool CExperimentSession::HasExperimentFile() const {
  return g_pExperimentFile != nullptr && g_pExperimentFile->HasFile();
}

bool CExperimentSession::HasCurrentPlatform() const { return g_pCurPlatform != nullptr; }

bool CExperimentSession::SavePlatform() {
  if (g_pCurPlatform == nullptr || g_pPlatformManager == nullptr || g_pPlatformChangeFlags == nullptr)
    return false;
  return g_pPlatformManager->SaveCurrentPlatform(*g_pCurPlatform, g_nPlatformModifiedFlags,
                                                 *g_pPlatformChangeFlags);
}

bool CExperimentSession::BindPlatformName() {
  if (g_pCurPlatform == nullptr || g_pCurExperiment == nullptr || g_pExperimentResultTable == nullptr)
    return false;
  g_pCurExperiment->SetPlatformName(g_pCurPlatform->GetName());
  return g_pCurExperiment->SavePlatformName(*g_pExperimentResultTable);
}

bool CExperimentSession::SaveTracks() {
  if (g_pTrackManager == nullptr || g_pCurExperiment == nullptr || g_pExperimentResultTable == nullptr)
    return false;
  // The list is written even when a track failed, so the stored ones are
  // found again; the result tells whether all were stored.
  const bool tracks = g_pTrackManager->SaveAllTracks();
  const bool list =
      g_pCurExperiment->UpdateTrackRecordResult(*g_pExperimentResultTable, g_pTrackManager->CopyTrackIds());
  return tracks && list;
}

bool CExperimentSession::SaveExperimentFile(const fs::path& path) {
  if (g_pExperimentFile == nullptr || g_pCurExperiment == nullptr) return false;
  g_pExperimentFile->SetPath(path);
  return g_pExperimentFile->Save(g_pCurExperiment->id);
}
