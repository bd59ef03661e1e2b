/*
 * Gives the data management page its context from public fields that a test fills before use. The
 * object pointers start as null and are never deleted here, so what they point to must outlive the
 * fixture. Only the change flags live inside it, so ChangeFlags() never returns null.
 */
#pragma once

#include <filesystem>
#include <string>

#include "model/platform_change_flags.h"
#include "tracking/data_management_presenter.h"

// The data management page's context over objects the test holds.
class FakeDataContext final : public IDataPageContext {
 public:
  CTrackManager* Tracks() override { return tracks; }
  CPlatformManager* Platforms() override { return platforms; }
  CPlatformChangeFlags* ChangeFlags() override { return &changes; }
  CPlatform* CurrentPlatform() override { return platform; }
  CAnimalGroupSet* AnimalGroups() override { return groups; }
  std::string ExperimentName() override { return experiment_name; }
  std::filesystem::path UserFolder() override { return user_folder; }

  CTrackManager* tracks = nullptr;
  CPlatformManager* platforms = nullptr;
  CPlatformChangeFlags changes;
  CPlatform* platform = nullptr;
  CAnimalGroupSet* groups = nullptr;
  std::string experiment_name = "实验一";
  std::filesystem::path user_folder;
};
