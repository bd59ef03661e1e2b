#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "base/prompt_service.h"
#include "tracking/running_tests_guard.h"

// What the experiment workflow needs from the experiment's storage. The
// program's implementation (CExperimentSession) works on the program-wide
// objects; tests give small fakes. Every operation that writes returns
// false when it failed; its own failure text has been shown by then.
class IExperimentStore {
 public:
  // What an Open came to.
  enum class OpenResult {
    kOpened,
    kNoFile,        // nothing at the chosen path; nothing was created there
    kNoExperiment,  // the file's key names no experiment row
  };

  virtual ~IExperimentStore() = default;

  // New: a fresh animal-group model and a new experiment row become
  // current, and "temp.kelvora" in the user folder points at the row. False
  // (nothing current) when the row could not be made.
  virtual bool CreateExperiment() = 0;
  // Open: the experiment the file names becomes current with its platform,
  // animal groups and tracks.
  virtual OpenResult OpenExperiment(const std::filesystem::path& file) = 0;

  virtual std::string ExperimentName() const = 0;
  virtual std::string ExperimentTime() const = 0;
  // The experiment file has been saved or was opened (so no file name is
  // asked for).
  virtual bool HasExperimentFile() const = 0;
  virtual bool HasCurrentPlatform() const = 0;

  // Stores the current platform: whole when its name is not yet stored,
  // otherwise its changed parts; then clears the platform change bits.
  virtual bool SavePlatform() = 0;
  // Binds the experiment to the current platform's name and writes it.
  virtual bool BindPlatformName() = 0;
  // Stores every unsaved track and the experiment's track list.
  virtual bool SaveTracks() = 0;
  // Writes the experiment file at `path`, checks it, and only then deletes
  // "temp.kelvora".
  virtual bool SaveExperimentFile(const std::filesystem::path& path) = 0;
};

// New, Open, Save and the close request of the main frame, free of Qt: the
// questions and file dialogs go through the prompt service, the progress
// display through a callback.
//
// A save that fails in any step keeps the modified flags and
// "temp.kelvora" and refuses the close; the file name of an experiment
// saved after its first save is "<Name>_<Time>.kelvora" made one safe file
// name inside the user folder.
class CExperimentWorkflow {
 public:
  using ProgressFn = std::function<void(int progress)>;
  using SleepFn = std::function<void(std::chrono::milliseconds)>;

  struct State {
    int& experiment_mode;  // 0 none, 1 new, 2 opened
    int& modified_flags;   // ModifiedFlag bits (program/globals.h)
  };

  CExperimentWorkflow(IExperimentStore& store, IPromptService& prompt,
                      std::filesystem::path user_folder, State state, ProgressFn progress,
                      SleepFn sleep);

  void SetRunningTestsGuard(IRunningTestsGuard* guard) { tests_guard_ = guard; }

  // True when a new experiment is current (the frame enables its pages).
  bool New();
  // True when an experiment was opened (the frame enables its pages and
  // tells the views).
  bool Open();
  // Runs Save; afterwards CloseAllowed() tells whether a close may go on.
  void Save();
  bool CloseAllowed() const { return close_allowed_; }

  enum class CloseMode {
    kAsk,        // the operator closes the window
    kAskNothing  // the program is told to end and no one is there to answer
  };
  // The close request: true when the frame may close now. Asking, it asks
  // whether to quit, then, while tests run, whether to stop them, then runs
  // Save; the tests are stopped and stored only once the close goes on, so
  // a No anywhere leaves them running. Asking nothing, it saves no
  // experiment file (its "temp.kelvora" stays, so the next start tells of
  // it) and stops and stores the tests.
  bool CloseRequest(CloseMode mode = CloseMode::kAsk);

  // The texts of this workflow that no Part of storage shows.
  static constexpr const char* kExitQuestion = "是否退出 \"Kelvora   动物行为视频分析系统\" ";
  static constexpr const char* kSaveFailedText = "保存实验失败,实验数据未能全部保存,请检查后重新保存";
  // %s: the path chosen.
  static constexpr const char* kNoFileText = "实验文件%s不存在, 无法打开";
  static constexpr const char* kCloseCaption = "关闭";
  static constexpr const char* kStopTestsQuestion =
      "测试正在进行, 是否停止所有测试并保存轨迹数据?";

 private:
  void ShowProgress();
  bool SaveDataSteps(bool first_save);

  IExperimentStore& store_;
  IPromptService& prompt_;
  std::filesystem::path user_folder_;
  State state_;
  ProgressFn progress_;
  SleepFn sleep_;
  IRunningTestsGuard* tests_guard_ = nullptr;
  bool close_allowed_ = true;
};
