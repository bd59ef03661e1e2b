#pragma once

#include "tracking/data_management_presenter.h"

// The data management page's view of the program: the program-wide objects
// (program/program_objects.h), made at start-up before the page and living
// after it.
class CDataPageSession final : public IDataPageContext {
 public:
  CTrackManager* Tracks() override;
  CPlatformManager* Platforms() override;
  CPlatformChangeFlags* ChangeFlags() override;
  CPlatform* CurrentPlatform() override;
  CAnimalGroupSet* AnimalGroups() override;
  std::string ExperimentName() override;
  std::filesystem::path UserFolder() override;
};
