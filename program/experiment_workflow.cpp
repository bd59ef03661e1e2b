#include "program/experiment_workflow.h"

#include "base/path_names.h"
#include "program/globals.h"
#include "storage/experiment_file.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCaption[] = "Kelvora";
constexpr char kSaveCaption[] = "保存实验";

FileDialogRequest KelvoraFileDialog(const char* title, const fs::path& folder) {
  FileDialogRequest request;
  request.title = title;
  request.filter = "Kelvora File(*.kelvora)";
  request.default_suffix = "kelvora";
  request.initial_folder = folder;
  return request;
}

}  // namespace

CExperimentWorkflow::CExperimentWorkflow(IExperimentStore& store, IPromptService& prompt,
                                         fs::path user_folder, State state, ProgressFn progress,
                                         SleepFn sleep)
    : store_(store),
      prompt_(prompt),
      user_folder_(std::move(user_folder)),
      state_(state),
      progress_(std::move(progress)),
      sleep_(std::move(sleep)) {}

bool CExperimentWorkflow::New() {
  // The mode changes only once the experiment exists: a failed New leaves
  // the pages disabled and New and Open available.
  if (!store_.CreateExperiment()) return false;
  state_.experiment_mode = 1;
  return true;
}

bool CExperimentWorkflow::Open() {
  const auto file = prompt_.AskOpenFile(KelvoraFileDialog("打开实验", user_folder_));
  if (!file) return false;
  switch (store_.OpenExperiment(*file)) {
    case IExperimentStore::OpenResult::kOpened:
      break;
    case IExperimentStore::OpenResult::kNoFile: {
      std::string text = kNoFileText;
      text.replace(text.find("%s"), 2, file->string());
      prompt_.ShowMessage("打开实验", text, PromptIcon::Warning);
      return false;
    }
    case IExperimentStore::OpenResult::kNoExperiment:
      prompt_.ShowMessage("打开实验", "打开实验失败,实验数据可能已经丢失", PromptIcon::Warning);
      return false;
  }
  ShowProgress();
  state_.experiment_mode = 2;
  return true;
}

void CExperimentWorkflow::ShowProgress() {
  for (int value = 0; value < 100; value += 10) {
    if (sleep_) sleep_(std::chrono::milliseconds(50));
    if (progress_) progress_(value);
  }
  if (progress_) progress_(0);
}

bool CExperimentWorkflow::SaveDataSteps(bool first_save) {
  // Every step runs even after one failed, so as much as possible is
  // stored; the result says whether all of it was.
  bool ok = true;
  if (store_.HasCurrentPlatform()) {
    ok = store_.SavePlatform() && ok;
    if (first_save) ok = store_.BindPlatformName() && ok;
  }
  if (state_.modified_flags & ModifiedFlag::kTracks) ok = store_.SaveTracks() && ok;
  return ok;
}

void CExperimentWorkflow::Save() {
  close_allowed_ = true;
  if (state_.modified_flags == 0) return;
  const std::string name = store_.ExperimentName();
  if (name.empty()) {
    prompt_.ShowMessage(kCaption, "请填写实验名称!", PromptIcon::Warning);
    close_allowed_ = false;
    return;
  }
  // "<Name>_<Time>.kelvora" as one safe file name: the name is typed by the
  // operator and may hold path characters.
  const std::string file_name =
      MakeSafeFileComponent(name + "_" + store_.ExperimentTime() + ".kelvora").value_or("");

  fs::path path;
  bool stored = true;
  if (!store_.HasExperimentFile()) {
    if (!store_.HasCurrentPlatform()) {
      prompt_.ShowMessage(kCaption, "请继续完成实验平台设置,再保存实验!", PromptIcon::Warning);
      close_allowed_ = false;
      return;
    }
    if (!prompt_.AskYesNo(kSaveCaption, "是否保存当前实验?")) return;
    FileDialogRequest request = KelvoraFileDialog("请选择实验结果保存路径", user_folder_);
    request.proposed_name = file_name;
    const auto chosen = prompt_.AskSaveFile(request);
    if (!chosen) return;
    stored = SaveDataSteps(true);
    path = *chosen;
  } else {
    if (!prompt_.AskYesNo(kSaveCaption, "是否保存对当前实验的修改?")) return;
    stored = SaveDataSteps(false);
    path = user_folder_ / file_name;
    if (file_name.empty() || !IsInsideFolder(user_folder_, path)) stored = false;
  }

  // Only a complete save writes the experiment file, which removes
  // "temp.kelvora", and clears the flags.
  if (!stored || !store_.SaveExperimentFile(path)) {
    prompt_.ShowMessage(kSaveCaption, kSaveFailedText, PromptIcon::Error);
    close_allowed_ = false;
    return;
  }
  ShowProgress();
  state_.modified_flags = 0;
}

bool CExperimentWorkflow::CloseRequest(CloseMode mode) {
  const bool ask = mode == CloseMode::kAsk;
  const auto tests_running = [this] { return tests_guard_ != nullptr && tests_guard_->AnyTestRunning(); };
  if (ask) {
    if (!prompt_.AskYesNo(kCloseCaption, kExitQuestion)) return false;
    if (tests_running() && !prompt_.AskYesNo(kCloseCaption, kStopTestsQuestion)) return false;
    // The running tests' tracks are not part of Save: they are stored as
    // their tests end, below.
    Save();
    if (!close_allowed_) return false;
  }
  if (tests_running()) tests_guard_->StopAllTestsForClose();
  // A new experiment that was never changed leaves nothing to recover, so
  // its "temp.kelvora" goes and the next start shows no notice. A changed
  // one the operator chose not to save keeps it.
  if (state_.experiment_mode == 1 && state_.modified_flags == 0 && !store_.HasExperimentFile()) {
    std::error_code ec;
    fs::remove(user_folder_ / CExperimentFile::kTempFileName, ec);
  }
  return true;
}
