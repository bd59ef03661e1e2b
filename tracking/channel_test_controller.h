#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_ptr.h"
#include "model/channel.h"
#include "tracking/acquisition_loop.h"
#include "tracking/running_tests_guard.h"
#include "tracking/track_manager.h"

class CControlBox;
class CExperimentInfo;
class CPlanExecutor;
class CExperimentResultTable;
class CStimulusPlan;
class CTrackAnalyzer;
class CTrackManager;
class CTrackRecord;

// Format states of the track items of the page's tree.
namespace TrackItemState {
constexpr int kNotTested = 0;
constexpr int kRunning = 1;  // red, bold, italic, underlined
constexpr int kTested = 2;   // green
}  // namespace TrackItemState

// What a start reads from the page's controls at that moment.
struct SChannelTestSettings {
  std::string plan_name;   // the plan combo's selection; empty when none
  int adapt_time_s = 0;    // "适应期", seconds
  bool record_video = false;  // "是否录像"
  std::filesystem::path user_folder;  // recordings go under its "Video/"
  std::string experiment_name;
};

// The enabled state of every channel entry of the start (7), stop (8) and
// resample (9) menus. The "同时开始" and "同时结束" entries exist only when
// the platform has more than one channel (has_all_entries); the channel
// entries are indexed by channel.
struct SChannelMenuStates {
  bool has_all_entries = false;
  bool start_all_enabled = false;
  bool stop_all_enabled = false;
  std::vector<bool> start_enabled;
  std::vector<bool> stop_enabled;
  std::vector<bool> resample_enabled;
  bool operator==(const SChannelMenuStates&) const = default;
};

// What the channel tests show and ask of the track events page. Every call
// comes on the UI thread.
class IChannelTestView {
 public:
  virtual ~IChannelTestView() = default;
  virtual SChannelTestSettings ReadTestSettings() = 0;
  // The format state (TrackItemState) of the track's tree item.
  virtual void SetTrackItemState(const std::string& track_name, int state) = 0;
  virtual void SetChannelMenus(const SChannelMenuStates& states) = 0;
  // The channel options combo: the names of the running channels in the
  // order their tests started, and the selected item (-1 for none).
  virtual void SetChannelOptions(const std::vector<std::string>& names, int selected) = 0;
  // The state box's animal group and number labels.
  virtual void ShowAnimal(const std::string& group, int number) = 0;
  // Empties the state box: group, number, start, duration and position.
  virtual void ClearStateBox() = 0;
  // The text of the tree's selected item when it is a track item, else
  // empty.
  virtual std::string SelectedTrackName() = 0;
  // The statistics page and the state relation chart show the track.
  virtual void ShowTrackResults(CTrackRecord& track, CTrackAnalyzer& analyser) = 0;
  virtual void ClearTrackResults() = 0;
  // The data management page rebuilds its grid (results changed).
  virtual void ResultsChanged() = 0;
  // The experiment's tracks changed (the tracks bit of the modified flags).
  virtual void TracksModified() = 0;
  // Whether some test runs (the program-wide acquisition flag).
  virtual void SetAcquisitionRunning(bool running) = 0;
  // Calls `call` once, `delay` from now, on the UI thread, without
  // blocking; never after the page is gone.
  virtual void RunLater(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};

// Starts and stops the tests on the channels of the current platform while
// the acquisition loop plays: one test per channel, or one per channel at
// once; the plan handed to the channel's executor for camera tests; the
// recording; and the stop, where the analysis is finished, the track stored
// with its indexes and the experiment's track list, and the page told.
//
// A test on a video file started while no other test runs on the file
// starts with the file's first frame: playback goes back to it (once for
// tests started together). A test that joins a running one starts where
// playback is.
//
// Starting refuses, with nothing changed, a tested track, a channel that
// runs a test, a track that runs on a channel, a missing plan choice and a
// plan that cannot be loaded. After every start and stop the channel menus
// are set from the tests that run: while tests started together run, only
// "同时结束" is enabled; otherwise a channel's start entry is enabled while
// it runs no test, its stop entry while it runs one, and "同时开始" while
// nothing runs.
//
// A stopped test's results are shown unless another track is selected: of
// tests that end together, the last must not take the place of the
// selected track's.
//
// Stopping a camera test stops its executor at once and, one second later
// (without blocking: the other channels' frames keep flowing), waits for the
// executor's worker and switches all outputs of the channel off. A new test
// on that channel switches them off first.
//
// When a camera test's plan was not carried out as planned (the executor's
// run has lines about a start skipped or late, an off repeated, or the box
// still has an off of the channel to send), the operator is warned with
// those lines once the executor has ended, and they are appended to the
// track's text log (see PlanRunLogPath).
//
// Implements the close guard of the experiment workflow and tells the track
// manager which channels run a test. UI thread only.
class CChannelTestController final : public IChannelTestStopper, public IRunningTestsGuard {
 public:
  static constexpr std::chrono::milliseconds kSwitchOffDelay{1000};
  // A running test is stored at most this many seconds of its time after
  // the last store (and on the first frame after it starts), so a crash
  // loses at most that much of it.
  static constexpr float kRunningStoreIntervalS = 4.0f;

  static constexpr const char* kStartCaption = "开始测试";
  static constexpr const char* kTestedText =
      "轨迹事件:%s  已经进行过测试,如要重新测试,请先删除轨迹";
  static constexpr const char* kNoPlanText = "请选择相应的刺激方案";
  static constexpr const char* kPlanUnreadableText = "刺激方案%s不存在或无法读取, 不能开始测试";
  static constexpr const char* kChannelBusyText = "%s 正在进行测试, 不能再开始测试";
  static constexpr const char* kTrackBusyText = "轨迹事件:%s  正在测试中";
  static constexpr const char* kStopCaption = "停止测试";
  static constexpr const char* kStopOneQuestion = "%s 是否停止测试并分析轨迹数据?";
  static constexpr const char* kStopAllQuestion = "所有通道下是否均停止测试并分析轨迹数据?";
  static constexpr const char* kResampleCaption = "背景重采样";
  static constexpr const char* kResampleNoFrameText = "未能取得视频帧, 背景没有重新采样";
  static constexpr const char* kPlanReportCaption = "刺激记录";
  static constexpr const char* kSourceEndedCaption = "视频结束";
  // Followed by one kSourceEndedLine per test.
  static constexpr const char* kSourceEndedText =
      "视频在以下测试结束之前已经结束, 测试已停止, 数据已按实际时长保存:";
  // %s the track, %.1f the second of the test the video ended at, %d the
  // plan's seconds.
  static constexpr const char* kSourceEndedLine = "\n%s: 视频在第%.1f秒结束, 测试计划为%d秒";
  // Told once when the running tests cannot be stored as they go (and again
  // only after a store succeeded); %s the database's reason.
  static constexpr const char* kRunningStoreFailedText =
      "正在进行的测试数据未能中途保存(%s), 测试继续进行; 测试结束时将再次保存, "
      "程序若在此之前意外结束, 未保存的部分将丢失";

  // The loop gives the test map, the recorder and the detector. The track
  // manager, context, prompt and view belong to the program or the page and
  // outlive the controller.
  CChannelTestController(CAcquisitionLoop& loop, CTrackManager& tracks, ITrackingContext& context,
                         IPromptService& prompt, IChannelTestView& view);
  // Switches off at once whatever waits for its delayed switch-off.
  ~CChannelTestController() override;
  CChannelTestController(const CChannelTestController&) = delete;
  CChannelTestController& operator=(const CChannelTestController&) = delete;

  // The program's control box; null: camera tests drive no box.
  void SetControlBox(CControlBox* box) { control_box_ = box; }
  // Where the experiment's track list is stored after each test.
  void SetExperimentStore(CExperimentResultTable* table,
                          std::function<CExperimentInfo*()> current_experiment);

  // Menu commands; each does nothing while nothing plays. `track_name` is
  // the text of the tree's selected item when it is a track item, else
  // empty.
  // 60000 + k
  void StartChannelTest(int channel, const std::string& track_name);
  // 65100, after the start-all dialog: names[c] is the track for channel c.
  // True when at least one test started.
  bool StartAllChannelTests(const std::vector<std::string>& names);
  // 65000 + k: asks, then stops.
  void RequestStopChannel(int channel);
  // 65200: asks, then stops every channel.
  void RequestStopAll();
  // 55000 + k
  void ResampleChannelBackground(int channel);
  // Selection of the channel options combo.
  void OnChannelOptionChanged(const std::string& channel_name);
  // The state thresholds changed: every running analyser rereads them.
  void ReadThresholds();

  // IChannelTestStopper: also the loop's end of a test.
  void StopChannelTest(int channel) override;
  void StopAllTests() override;
  void StopAllTestsAtSourceEnd(float t) override;
  // Queues the store of the running tests when it is due.
  void FrameDone(float t) override;

  // IRunningTestsGuard: the close ends every test, stores it and switches
  // every output off before it returns; the workflow has asked.
  bool AnyTestRunning() const override;
  void StopAllTestsForClose() override;

  // The menu states from the tests that run now.
  SChannelMenuStates GetMenuStates() const;
  // True while a test runs on the current platform's channel of that name.
  bool IsChannelRunning(std::string_view channel_name) const;
  // The channel options combo's names, in the order the tests started.
  const std::vector<std::string>& GetChannelOptions() const { return options_; }
  // Channels whose outputs still wait for their delayed switch-off.
  int GetPendingSwitchOffCount() const { return static_cast<int>(pending_.size()); }

 private:
  // What a camera test's report needs of its start.
  struct PlanRun {
    std::string track_name;
    std::string channel_name;
    std::string plan_name;
    std::string started_at;
    std::filesystem::path user_folder;
    std::string experiment_name;
  };
  struct PendingSwitchOff {
    int id;
    CCountedPtr<CChannel> channel;
    int channel_index;
    PlanRun run;
  };

  // Starts the test of a track already checked; `plan` is loaded already.
  // False, the track as it was, when the test map refuses it.
  bool StartOne(int channel, CTrackRecord& track, const CStimulusPlan& plan,
                const SChannelTestSettings& settings);
  // The first test to start on a playing file takes it back to its first
  // frame; false when the file can no longer be read.
  bool RewindForFirstTest();
  // Tells the operator and gives true when the channel or the track runs.
  bool RefuseBusy(int channel, const CTrackRecord& track);
  std::unique_ptr<CStimulusPlan> LoadChosenPlan(const SChannelTestSettings& settings);
  void StartExecutor(int channel, const CStimulusPlan& plan, const CTrackRecord& track,
                     const SChannelTestSettings& settings);
  void StopExecutor(CTrackRecord& track, int channel, bool switch_off_now);
  void SwitchOffNow(int pending_id);
  // Once the run's executor has ended: warns and logs what the plan did not
  // carry out.
  void ReportPlanRun(CPlanExecutor& executor, int channel_index, const PlanRun& run);
  void UpdateMenus();
  void AddOption(const std::string& name);
  void RemoveOption(const std::string& name);
  // True when the test had points and was stored.
  bool StopOne(int channel, bool switch_off_now);
  std::string ChannelName(int channel) const;
  // Stores what the running tests gathered since the last store.
  void StoreRunningTests();
  // Writes the experiment's list of track ids.
  CTrackManager::TrackListStore TrackListWriter();
  int ChannelCount() const;
  void Warn(const std::string& text);

  CAcquisitionLoop& loop_;
  CChannelTestMap& tests_;
  IFrameRecorder& recorder_;
  CTrackManager& tracks_;
  ITrackingContext& context_;
  IPromptService& prompt_;
  IChannelTestView& view_;
  CControlBox* control_box_ = nullptr;
  CExperimentResultTable* experiment_table_ = nullptr;
  std::function<CExperimentInfo*()> current_experiment_;

  std::vector<std::string> options_;
  bool started_together_ = false;
  std::vector<PendingSwitchOff> pending_;
  // Camera tests whose executor runs, by channel index.
  std::map<int, PlanRun> plan_runs_;
  int next_pending_id_ = 1;
  // The loop's time from which the next store of the running tests is due.
  float next_store_s_ = 0;
  bool store_queued_ = false;
  // The last store failed and was told; the next failure is not.
  bool store_failing_ = false;
  // Tells the delayed calls whether the controller still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
