#pragma once

#include "tracking/track_analyze_presenter.h"

class IExperimentStore;

// The track events page's view of the program: the program-wide objects
// (program/program_objects.h) and, for binding the platform at the first
// track, the experiment workflow's store. Made after the program-wide
// objects, which outlive it.
class CTrackPageSession final : public ITrackPageContext {
 public:
  explicit CTrackPageSession(IExperimentStore& store) : store_(store) {}

  ITrackingContext& TrackingContext() override;
  CPlatform* CurrentPlatform() override;
  CAnimalGroupSet* AnimalGroups() override;
  CTrackManager* Tracks() override;
  std::string ExperimentName() override;
  CExperimentInfo* CurrentExperiment() override;
  CExperimentResultTable* ExperimentTable() override;
  std::filesystem::path UserFolder() override;
  std::vector<std::string> PlanNames() override;
  bool StoreExperimentPlatform() override;

 private:
  IExperimentStore& store_;
};
