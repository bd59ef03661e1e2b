// New, Open, Save and the close request of the experiment workflow, with a
// scripted prompt and a store that records what it is asked to do.

#include "program/experiment_workflow.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/prompt_error_sink.h"
#include "program/globals.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the experiment store. The create, open and save steps append their name to calls
// before they return the result set for them, so a failing step is recorded too; the plain queries
// leave no trace. It can be assigned over, which lets a test reset it while the workflow goes on
// using the same object.
class CFakeStore final : public IExperimentStore {
 public:
  bool CreateExperiment() override { return Call("create", create_ok); }
  OpenResult OpenExperiment(const fs::path& file) override {
    // The result of Call is dropped here: open_result alone decides what the workflow is told.
    Call("open " + file.string(), true);
    return open_result;
  }
  std::string ExperimentName() const override { return name; }
  std::string ExperimentTime() const override { return time; }
  bool HasExperimentFile() const override { return has_file; }
  bool HasCurrentPlatform() const override { return has_platform; }
  bool SavePlatform() override { return Call("platform", platform_ok); }
  bool BindPlatformName() override { return Call("bind", bind_ok); }
  bool SaveTracks() override { return Call("tracks", tracks_ok); }
  bool SaveExperimentFile(const fs::path& path) override {
    // A write that works makes the next save a later save, which asks another question and opens
    // no file dialog. A failed write leaves has_file as it was.
    if (file_ok) has_file = true;
    return Call("file " + path.string(), file_ok);
  }

  std::string name = "Exp";
  std::string time = "20240305090503";
  bool has_file = false;
  bool has_platform = true;
  OpenResult open_result = OpenResult::kOpened;
  bool create_ok = true, platform_ok = true, bind_ok = true, tracks_ok = true,
       file_ok = true;
  std::vector<std::string> calls;

 private:
  bool Call(std::string what, bool result) {
    calls.push_back(std::move(what));
    return result;
  }
};

// The workflow is built once per test on the fixture's own store, prompt, mode and flags. A test
// therefore steers it by changing these members and reads its effect back from them.
struct Workflow : testing::Test {
  Workflow()
      : workflow(store, prompt, "/users/alice", {mode, flags},
                 [this](int p) { progress.push_back(p); },
                 [this](std::chrono::milliseconds ms) { slept += ms; }) {}

  using Calls = std::vector<std::string>;
  CFakeStore store;
  CScriptedPrompt prompt;
  int mode = 0;
  int flags = 0;
  std::vector<int> progress;
  // Sum of the pauses asked for. The callback only adds them up, so no test really waits.
  std::chrono::milliseconds slept{0};
  // Declared last: members are built in order of declaration, and the workflow is handed the ones
  // above it. They are also destroyed after it.
  CExperimentWorkflow workflow;
};

// What a finished save or open reports: 0 to 90 in tens, then back to 0. 100 is never reported.
const std::vector<int> kProgressRun = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 0};

// Runs Save once per row. A missing name refuses in the first-save row that has none, and a
// missing platform refuses a first save; a later save without one just skips the platform step.
// "bind" belongs to the first save only, and "tracks" runs only when 0x10 is set: 0x18 includes
// it, 0x08 does not. A later save builds its own path, with slashes in the name turned into
// underscores: "../../etc/x" becomes ".._.._etc_x".
TEST_F(Workflow, SaveFollowsItsTable) {
  struct Case {
    const char* name;
    int flags;
    std::string experiment_name;
    bool has_file, has_platform;
    std::deque<bool> answers;
    // One entry per file dialog; std::nullopt is a cancelled dialog.
    std::deque<std::optional<fs::path>> files;
    std::vector<std::string> shown;  // "caption|text" of every box, in order
    std::vector<std::string> calls;
    // False only where Save refuses. Answering No or cancelling the file dialog still allows the
    // close, although the flags stay set.
    bool close_allowed;
    int flags_after;
  };
  // Asked while the experiment has no file yet; ask_again takes its place once has_file is true.
  const std::string ask_new = "保存实验|是否保存当前实验?";
  const std::string ask_again = "保存实验|是否保存对当前实验的修改?";
  // Begins with the bar because the file dialog is logged with an empty caption.
  const std::string save_as = "|请选择实验结果保存路径";
  const Case cases[] = {
      {"nothing modified", 0, "Exp", false, false, {}, {}, {}, {}, true, 0},
      {"no name", 0x10, "", false, true, {}, {}, {"Kelvora|请填写实验名称!"}, {}, false, 0x10},
      {"first save without a platform", 0x10, "Exp", false, false, {}, {},
       {"Kelvora|请继续完成实验平台设置,再保存实验!"}, {}, false, 0x10},
      {"first save, No", 0x10, "Exp", false, true, {false}, {}, {ask_new}, {}, true, 0x10},
      {"first save, file dialog cancelled", 0x10, "Exp", false, true, {true}, {std::nullopt},
       {ask_new, save_as}, {}, true, 0x10},
      {"first save", 0x18, "Exp", false, true, {true}, {fs::path("/elsewhere/mine.kelvora")},
       {ask_new, save_as}, {"platform", "bind", "tracks", "file /elsewhere/mine.kelvora"}, true, 0},
      {"first save, tracks unchanged", 0x08, "Exp", false, true, {true},
       {fs::path("/elsewhere/mine.kelvora")}, {ask_new, save_as},
       {"platform", "bind", "file /elsewhere/mine.kelvora"}, true, 0},
      {"later save, No", 0x10, "Exp", true, true, {false}, {}, {ask_again}, {}, true, 0x10},
      {"later save", 0x10, "Exp", true, true, {true}, {}, {ask_again},
       {"platform", "tracks", "file /users/alice/Exp_20240305090503.kelvora"}, true, 0},
      {"later save without a platform", 0x10, "Exp", true, false, {true}, {}, {ask_again},
       {"tracks", "file /users/alice/Exp_20240305090503.kelvora"}, true, 0},
      {"a name with path characters stays one file in the user folder", 0x10, "../../etc/x", true,
       true, {true}, {}, {ask_again},
       {"platform", "tracks", "file /users/alice/.._.._etc_x_20240305090503.kelvora"}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, not built anew, since the workflow was given these very objects in the
    // fixture.
    store = CFakeStore();
    store.name = c.experiment_name;
    store.has_file = c.has_file;
    store.has_platform = c.has_platform;
    prompt = CScriptedPrompt();
    prompt.yes_no_answers.assign(c.answers.begin(), c.answers.end());
    prompt.file_answers = c.files;
    flags = c.flags;
    progress.clear();

    workflow.Save();
    EXPECT_EQ(prompt.Transcript(), c.shown);
    EXPECT_EQ(store.calls, c.calls);
    // Reflects the latest Save only: the row without a platform gives false, and the next row,
    // answered No, gives true again.
    EXPECT_EQ(workflow.CloseAllowed(), c.close_allowed);
    EXPECT_EQ(flags, c.flags_after);
    // Catches a question that was expected but not asked, which would leave its answer in the
    // queue.
    EXPECT_TRUE(prompt.AllAnswersUsed());
    // Progress is due only when the flags went from set to 0, that is after a completed save. The
    // "nothing modified" row also ends at 0 but reports nothing.
    EXPECT_EQ(progress, c.flags_after == 0 && c.flags != 0 ? kProgressRun : std::vector<int>{});
  }
}

TEST_F(Workflow, TheFirstSaveProposesNameAndTimeInTheUserFolder) {
  flags = 0x10;
  prompt.yes_no_answers = {true};
  // Cancelling ends the save right after the dialog, whose request is all this test looks at.
  prompt.file_answers = {std::nullopt};
  workflow.Save();
  // Entry 0 is the save question and entry 1 the file dialog. The assertion has to stop the test
  // here, or log[1] could be read past the end.
  ASSERT_EQ(prompt.log.size(), 2u);
  const FileDialogRequest& request = prompt.log[1].request;
  EXPECT_EQ(prompt.log[1].kind, CScriptedPrompt::Kind::SaveFile);
  EXPECT_EQ(request.proposed_name, "Exp_20240305090503.kelvora");
  EXPECT_EQ(request.filter, "Kelvora File(*.kelvora)");
  EXPECT_EQ(request.default_suffix, "kelvora");
  EXPECT_EQ(request.initial_folder, fs::path("/users/alice"));
}

// The three data steps run to the end even when an early one fails: with platform_ok false, "bind"
// and "tracks" are still called. Only the experiment file waits for the success of all three.
TEST_F(Workflow, AFailedStepKeepsTheFlagsAndTheTemporaryFileAndRefusesTheClose) {
  struct Case {
    const char* name;
    bool platform_ok, bind_ok, tracks_ok, file_ok;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"platform", false, true, true, true, {"platform", "bind", "tracks"}},
      {"platform name", true, false, true, true, {"platform", "bind", "tracks"}},
      {"tracks", true, true, false, true, {"platform", "bind", "tracks"}},
      {"experiment file", true, true, true, false,
       {"platform", "bind", "tracks", "file /elsewhere/mine.kelvora"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = CFakeStore();
    store.platform_ok = c.platform_ok;
    store.bind_ok = c.bind_ok;
    store.tracks_ok = c.tracks_ok;
    store.file_ok = c.file_ok;
    prompt = CScriptedPrompt();
    // The first answer is for the exit question, the second for the save question.
    prompt.yes_no_answers = {true, true};
    prompt.file_answers = {fs::path("/elsewhere/mine.kelvora")};
    flags = 0x18;
    progress.clear();

    EXPECT_FALSE(workflow.CloseRequest());
    // No experiment file was written unless every data step worked, so
    // "temp.kelvora" (which only that write removes) is still there.
    EXPECT_EQ(store.calls, c.calls);
    // Still without a file, so another attempt counts as a first save and asks for the path again.
    EXPECT_FALSE(store.has_file);
    EXPECT_EQ(flags, 0x18);
    EXPECT_FALSE(workflow.CloseAllowed());
    // Only message boxes are listed here; the two questions and the file dialog of this close are
    // not among them.
    EXPECT_EQ(prompt.MessageTexts(), std::vector<std::string>{CExperimentWorkflow::kSaveFailedText});
    // Even when only the last step, the file write, fails, no progress has been reported.
    EXPECT_TRUE(progress.empty());
  }
}

TEST_F(Workflow, CloseAsksFirstAndClosesOnlyWhenSaveAllows) {
  EXPECT_EQ(std::string(CExperimentWorkflow::kExitQuestion),
            "是否退出 \"Kelvora   动物行为视频分析系统\" ");
  prompt.yes_no_answers = {false};
  EXPECT_FALSE(workflow.CloseRequest());
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].caption, "关闭");

  prompt.yes_no_answers = {true};
  EXPECT_TRUE(workflow.CloseRequest()) << "nothing modified: closes after the question alone";

  // With a change pending and no platform, the exit question is answered Yes but Save refuses, and
  // that refusal keeps the program open.
  store.has_platform = false;
  flags = 0x10;
  prompt.log.clear();
  prompt.yes_no_answers = {true};
  EXPECT_FALSE(workflow.CloseRequest());
  EXPECT_EQ(prompt.MessageTexts(), std::vector<std::string>{"请继续完成实验平台设置,再保存实验!"});

  // A question answered No during the close lets the program close unsaved.
  store.has_platform = true;
  // Yes to quitting, No to saving. The flags keep 0x10 because nothing was saved.
  prompt.yes_no_answers = {true, false};
  EXPECT_TRUE(workflow.CloseRequest());
  EXPECT_EQ(flags, 0x10);
}

// Tests that run until the close stops them; the stop goes into the
// store's calls, so that its place among the save steps shows.
class CGuard final : public IRunningTestsGuard {
 public:
  // Keeps a reference to the list, so the list must outlive the guard.
  explicit CGuard(std::vector<std::string>& calls) : calls_(calls) {}
  bool AnyTestRunning() const override { return running; }
  void StopAllTestsForClose() override {
    calls_.push_back("stop tests");
    running = false;
  }
  bool running = true;

 private:
  std::vector<std::string>& calls_;
};

// The exit, stop and save questions come in that order, but the tests are stopped last, after the
// file is written. In the row where Save refuses, the user has agreed to stop the tests and yet
// they run on, because the program stays open. A close that asks nothing shows no box and saves
// nothing, even with 0x10 set, but still stops the tests.
TEST_F(Workflow, RunningTestsStopOnlyWhenTheProgramReallyCloses) {
  const std::string exit = std::string("关闭|") + CExperimentWorkflow::kExitQuestion;
  const std::string stop = std::string("关闭|") + CExperimentWorkflow::kStopTestsQuestion;
  const std::string save = "保存实验|是否保存对当前实验的修改?";
  const std::string file = "file /users/alice/Exp_20240305090503.kelvora";
  struct Case {
    const char* name;
    bool running;
    std::string experiment_name;
    CExperimentWorkflow::CloseMode mode;
    std::deque<bool> answers;
    std::vector<std::string> shown;
    std::vector<std::string> calls;
    bool closes;
  };
  using Mode = CExperimentWorkflow::CloseMode;
  const Case cases[] = {
      {"No to quit", true, "Exp", Mode::kAsk, {false}, {exit}, {}, false},
      {"quit, but No to stopping the tests", true, "Exp", Mode::kAsk, {true, false}, {exit, stop}, {},
       false},
      {"quit and stop, but Save refuses", true, "", Mode::kAsk, {true, true},
       {exit, stop, "Kelvora|请填写实验名称!"}, {}, false},
      {"quit, stop and save", true, "Exp", Mode::kAsk, {true, true, true}, {exit, stop, save},
       {"platform", "tracks", file, "stop tests"}, true},
      {"quit and stop, saving declined", true, "Exp", Mode::kAsk, {true, true, false},
       {exit, stop, save}, {"stop tests"}, true},
      {"no test runs", false, "Exp", Mode::kAsk, {true, true}, {exit, save}, {"platform", "tracks", file},
       true},
      {"asking nothing", true, "Exp", Mode::kAskNothing, {}, {}, {"stop tests"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = CFakeStore();
    // Makes each save a later save, which needs no file dialog and so no scripted file answer.
    store.has_file = true;
    store.name = c.experiment_name;
    prompt = CScriptedPrompt();
    prompt.yes_no_answers = c.answers;
    // Set again for each row, because a completed save clears it.
    flags = 0x10;
    // Shares the store's list, so one comparison checks both the save steps and the moment of the
    // stop.
    CGuard guard(store.calls);
    guard.running = c.running;
    workflow.SetRunningTestsGuard(&guard);
    EXPECT_EQ(workflow.CloseRequest(c.mode), c.closes);
    EXPECT_EQ(prompt.Transcript(), c.shown);
    EXPECT_EQ(store.calls, c.calls);
    EXPECT_TRUE(prompt.AllAnswersUsed());
    // The workflow outlives this row's guard, so the pointer is taken back before the guard is
    // destroyed.
    workflow.SetRunningTestsGuard(nullptr);
  }
}

// Mode becomes 1 only after the store reports success; a failed creation leaves it at 0. Neither
// call shows a box.
TEST_F(Workflow, NewSetsTheModeOnlyWhenTheExperimentExists) {
  store.create_ok = false;
  EXPECT_FALSE(workflow.New());
  EXPECT_EQ(mode, 0);
  store.create_ok = true;
  EXPECT_TRUE(workflow.New());
  EXPECT_EQ(mode, 1);
  EXPECT_TRUE(prompt.log.empty());
}

TEST_F(Workflow, OpenAsksForAFileAndTellsWhenItsExperimentIsGone) {
  prompt.file_answers = {std::nullopt};
  EXPECT_FALSE(workflow.Open());
  // A cancelled dialog ends Open before the store is asked for anything.
  EXPECT_TRUE(store.calls.empty());
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].request.title, "打开实验");
  EXPECT_EQ(prompt.log[0].request.initial_folder, fs::path("/users/alice"));

  struct Refusal {
    IExperimentStore::OpenResult result;
    const char* text;
  };
  const Refusal refusals[] = {
      {IExperimentStore::OpenResult::kNoExperiment, "打开实验失败,实验数据可能已经丢失"},
      {IExperimentStore::OpenResult::kNoFile, "实验文件/users/alice/old.kelvora不存在, 无法打开"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    store.open_result = r.result;
    prompt.file_answers = {fs::path("/users/alice/old.kelvora")};
    EXPECT_FALSE(workflow.Open());
    // The last entry is the message; the file dialog was logged just before it, and the log keeps
    // growing over the rows.
    EXPECT_EQ(prompt.log.back().caption, "打开实验");
    EXPECT_EQ(prompt.log.back().text, r.text);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(progress.empty());
  }

  store.open_result = IExperimentStore::OpenResult::kOpened;
  prompt.file_answers = {fs::path("/users/alice/old.kelvora")};
  EXPECT_TRUE(workflow.Open());
  EXPECT_EQ(mode, 2);
  // Nothing was cleared since the start of the test, so this also shows that the refused opens
  // added no progress.
  EXPECT_EQ(progress, kProgressRun);
  EXPECT_EQ(slept, std::chrono::milliseconds(500));
}

}  // namespace

namespace {

// One Report gives one message box, with the program name as its caption and the text passed on
// unchanged.
TEST(PromptErrorSink, ShowsEachFailureTextInABox) {
  CScriptedPrompt prompt;
  CPromptErrorSink sink(prompt);
  sink.Report("保存通道信息异常");
  ASSERT_EQ(prompt.log.size(), 1u);
  EXPECT_EQ(prompt.log[0].kind, CScriptedPrompt::Kind::Message);
  EXPECT_EQ(prompt.log[0].caption, "Kelvora");
  EXPECT_EQ(prompt.log[0].text, "保存通道信息异常");
}

}  // namespace

// The file goes only when the close succeeds, mode is 1 (set by New) and the flags are 0. A change
// that was not saved keeps it, and so does mode 2 (set by Open), even with nothing modified.
TEST(WorkflowTempFile, ACleanCloseRemovesItOnlyForANewExperimentThatNeverChanged) {
  struct Case {
    const char* name;
    int mode, flags;
    // False makes the changed experiment in the third row fail its first save, so no save question
    // is asked there and one answer is enough.
    bool has_platform;
    std::vector<bool> answers;  // the exit question, then the save question
    bool closes, temp_stays;
  };
  const Case cases[] = {
      {"new and unchanged", 1, 0, false, {true}, true, false},
      {"new, changed, saving declined", 1, 0x10, true, {true, false}, true, true},
      {"new, changed, save refused", 1, 0x10, false, {true}, false, true},
      {"exit question answered No", 1, 0, false, {false}, false, true},
      {"opened: the file is an earlier run's", 2, 0, true, {true}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir folder;
    const fs::path temp = folder.path() / "temp.kelvora";
    // A real file, since the test checks the disk and not the store's list of calls.
    std::ofstream(temp) << "[Experiment]\n";
    CFakeStore store;
    store.has_platform = c.has_platform;
    CScriptedPrompt prompt;
    prompt.yes_no_answers.assign(c.answers.begin(), c.answers.end());
    int mode = c.mode;
    int flags = c.flags;
    // Both callbacks are null; no row here completes a save, so there is no progress to report.
    CExperimentWorkflow workflow(store, prompt, folder.path(), {mode, flags}, nullptr, nullptr);
    EXPECT_EQ(workflow.CloseRequest(), c.closes);
    EXPECT_EQ(fs::exists(temp), c.temp_stays);
  }
}
