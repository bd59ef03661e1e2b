#pragma once

#include "base/error_sink.h"
#include "program/experiment_workflow.h"

// The experiment workflow's store in the program: it works on the
// program-wide objects (program/program_objects.h) and the user folder
// (g_strUserDir).
class CExperimentSession final : public IExperimentStore {
 public:
  explicit CExperimentSession(IErrorSink& sink) : sink_(sink) {}

  bool CreateExperiment() override;
  OpenResult OpenExperiment(const std::filesystem::path& file) override;
  std::string ExperimentName() const override;
  std::string ExperimentTime() const override;
  bool HasExperimentFile() const override;
  bool HasCurrentPlatform() const override;
  bool SavePlatform() override;
  bool BindPlatformName() override;
  bool SaveTracks() override;
  bool SaveExperimentFile(const std::filesystem::path& path) override;

 private:
  IErrorSink& sink_;
};
