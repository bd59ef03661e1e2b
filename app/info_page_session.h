#pragma once

#include "experiment/new_expr_presenter.h"

// The experiment information page's view of the program: the program-wide
// objects (program/program_objects.h), read at every use since New and Open
// replace them.
class CInfoPageSession final : public IExprInfoContext {
 public:
  CExperimentInfo* CurrentExperiment() override;
  CAnimalGroupSet* AnimalGroups() override;
  const CPlatform* CurrentPlatform() override;
  CExperimentResultTable* ExperimentTable() override;
  const CTrackManager* Tracks() override;
};
