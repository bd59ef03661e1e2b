/*
 * Runs the tests on a platform's channels from start to stop, on the UI thread. A start loads the
 * chosen plan, rewinds a video file when no other test runs, enters the track in the loop's test
 * map and, for a camera, starts the channel's executor and the recorder. While frames arrive,
 * FrameDone queues periodic stores of the running tests. A stop takes the test out of the map
 * first, then ends the executor, saves or resets the track and updates the page. Outputs of a
 * stopped executor wait in pending_ for a delayed switch-off, which a new camera test on that
 * channel, a close or the destructor brings forward.
 */
#include "tracking/channel_test_controller.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "base/prompt_service.h"
#include "camera/frame_image_buffer.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "stimulus/control_box.h"
#include "stimulus/plan_executor.h"
#include "stimulus/stimulus_plan.h"
#include "tracking/channel_test_map.h"
#include "tracking/plan_run_report.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

namespace fs = std::filesystem;

namespace {

// `pattern` with its one "%s" replaced by `name`.
std::string FillName(const char* pattern, const std::string& name) {
  std::string text = pattern;
  const std::size_t at = text.find("%s");
  // Replaces the first "%s" alone, and the inserted name is not searched again, so a name that
  // itself contains "%s" is kept as it is.
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// The group and number of an animal named "<group>-动物 <number>": the group
// is the text before the first '-' (empty without one), the number the
// integer at the start of the text after the last blank (0 when there is
// none, saturated at the int range).
void SplitAnimalName(const std::string& mouse_name, std::string& group, int& number) {
  // "A-动物 12" gives group "A" and number 12. Without a blank the whole name is parsed, so plain
  // "12" gives an empty group and number 12.
  const std::size_t dash = mouse_name.find('-');
  group = dash == std::string::npos ? std::string() : mouse_name.substr(0, dash);
  const std::size_t blank = mouse_name.rfind(' ');
  const std::string tail = blank == std::string::npos ? mouse_name : mouse_name.substr(blank + 1);
  errno = 0;
  const long value = std::strtol(tail.c_str(), nullptr, 10);
  // strtol saturates at the range of long, which is wider than int on some platforms; the clamp
  // keeps the cast in range there.
  number = static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The fields of a track a start writes, so that a refused start can give
// them back.
struct TrackStartFields {
  explicit TrackStartFields(const CTrackRecord& track)
      : adapt_time(track.AdaptTime),
        frame_rate(track.FrameRate),
        source_type(track.VideoSourceType),
        record(track.VideoRecord),
        plan_name(track.GetIOPlanName()),
        source_path(track.GetVideoSourcePath()),
        channel_name(track.GetChannelName()) {}
  // The channel is kept by name, so it takes the platform to set it again. The snapshot has to be
  // taken before the first write to the track, or Restore would put back the new values.
  void Restore(CTrackRecord& track, const CPlatform* platform) const {
    track.AdaptTime = adapt_time;
    track.FrameRate = frame_rate;
    track.VideoSourceType = source_type;
    track.VideoRecord = record;
    track.SetIOPlanName(plan_name);
    track.SetVideoSourcePath(source_path);
    track.SetTrackChannel(channel_name, platform);
  }

  int adapt_time;
  int frame_rate;
  int source_type;
  int record;
  std::string plan_name;
  std::string source_path;
  std::string channel_name;
};

}  // namespace

CChannelTestController::CChannelTestController(CAcquisitionLoop& loop, CTrackManager& tracks,
                                               ITrackingContext& context, IPromptService& prompt,
                                               IChannelTestView& view)
    : loop_(loop),
      tests_(loop.GetTests()),
      recorder_(loop.GetRecorder()),
      tracks_(tracks),
      context_(context),
      prompt_(prompt),
      view_(view) {
  // The loop and the track manager now hold a way back to this object; the destructor has to clear
  // both before the controller is gone.
  loop_.SetTestStopper(this);
  tracks_.SetRunningChannelQuery(
      [this](std::string_view channel_name) { return IsChannelRunning(channel_name); });
}

// Clearing the flag first turns delayed calls still queued in the view into no-ops. The loop ends
// because SwitchOffNow erases its entry before anything else. It can still warn and write a log,
// so the track manager and the prompt must be alive here.
CChannelTestController::~CChannelTestController() {
  *alive_ = false;
  while (!pending_.empty()) SwitchOffNow(pending_.front().id);
  tracks_.SetRunningChannelQuery({});
  loop_.SetTestStopper(nullptr);
}

// With a null table or an empty function the track list is not written, and TrackListWriter counts
// that as success.
void CChannelTestController::SetExperimentStore(
    CExperimentResultTable* table, std::function<CExperimentInfo*()> current_experiment) {
  experiment_table_ = table;
  current_experiment_ = std::move(current_experiment);
}

// Zero without a platform, so the range checks of the callers then refuse all channel numbers and
// their loops do not run.
int CChannelTestController::ChannelCount() const {
  const CPlatform* platform = context_.GetCurrentPlatform();
  return platform == nullptr ? 0 : platform->GetChannelCount();
}

// Empty when there is no platform. ResampleChannelBackground relies on an empty name to recognise
// a channel it cannot use.
std::string CChannelTestController::ChannelName(int channel) const {
  std::string name;
  if (const CPlatform* platform = context_.GetCurrentPlatform()) {
    platform->GetChannelName(channel, name);
  }
  return name;
}

void CChannelTestController::Warn(const std::string& text) {
  prompt_.ShowMessage(kStartCaption, text, PromptIcon::Warning);
}

// Compares the channel name held by the running tracks, not an index. The track manager calls this
// through the query set in the constructor.
bool CChannelTestController::IsChannelRunning(std::string_view channel_name) const {
  for (const int channel : tests_.ListChannels()) {
    const CTrackRecord* track = tests_.FindTrack(channel);
    if (track != nullptr && track->GetChannelName() == channel_name) return true;
  }
  return false;
}

bool CChannelTestController::AnyTestRunning() const { return !tests_.IsEmpty(); }

// With two channels and a single test on channel 0, start is {false, true} and stop is {true,
// false}. If that test came from a common start, both lists are all false and only the stop-all
// entry is enabled.
SChannelMenuStates CChannelTestController::GetMenuStates() const {
  SChannelMenuStates states;
  const CPlatform* platform = context_.GetCurrentPlatform();
  const int n = ChannelCount();
  const bool any = !tests_.IsEmpty();
  states.has_all_entries = n > 1;
  states.start_all_enabled = n > 1 && !any;
  states.stop_all_enabled = n > 1 && any && started_together_;
  for (int i = 0; i < n; ++i) {
    const bool running = tests_.FindTrack(i) != nullptr;
    // Tests started together are stopped together: no channel starts or
    // stops on its own meanwhile, not even one whose track was skipped.
    states.start_enabled.push_back(!running && !started_together_);
    states.stop_enabled.push_back(running && !started_together_);
    states.resample_enabled.push_back(platform != nullptr && platform->Arithmetic != 0);
  }
  return states;
}

void CChannelTestController::UpdateMenus() {
  // The one place where started_together_ is cleared. A path that removes tests has to end here,
  // or the single start and stop entries would stay disabled after the last test has gone.
  if (tests_.IsEmpty()) started_together_ = false;
  view_.SetChannelMenus(GetMenuStates());
}

// A null result means the operator has already been told why, so callers return without a message
// of their own.
std::unique_ptr<CStimulusPlan> CChannelTestController::LoadChosenPlan(
    const SChannelTestSettings& settings) {
  if (settings.plan_name.empty()) {
    Warn(kNoPlanText);
    return nullptr;
  }
  // Loaded before anything changes: a camera test's executor and the
  // analysis both need the plan.
  std::unique_ptr<CStimulusPlan> plan = context_.LoadPlan(settings.plan_name);
  if (!plan) Warn(FillName(kPlanUnreadableText, settings.plan_name));
  return plan;
}

bool CChannelTestController::RefuseBusy(int channel, const CTrackRecord& track) {
  // A second start on a running channel would empty the sets its test fills.
  if (tests_.FindTrack(channel) != nullptr) {
    Warn(FillName(kChannelBusyText, ChannelName(channel)));
    return true;
  }
  for (const int running : tests_.ListChannels()) {
    // Compares addresses, so this finds the very same track object running on another channel. The
    // channel is checked first, which gives one message even when both are busy.
    if (tests_.FindTrack(running) == &track) {
      Warn(FillName(kTrackBusyText, track.GetTrackName()));
      return true;
    }
  }
  return false;
}

// The checks run from cheap to costly, and playback is touched last: a busy channel or an
// unreadable plan leaves the file where it was playing.
void CChannelTestController::StartChannelTest(int channel, const std::string& track_name) {
  // Its menu entry is greyed while tests started together run.
  if (!loop_.IsPlaying() || track_name.empty() || (started_together_ && !tests_.IsEmpty())) return;
  CTrackRecord* track = tracks_.FindTrack(track_name);
  if (track == nullptr) return;
  if (track->HasData) {
    prompt_.ShowMessage(kStartCaption, FillName(kTestedText, track->GetTrackName()),
                        PromptIcon::Information);
    return;
  }
  if (channel < 0 || channel >= ChannelCount()) return;
  if (RefuseBusy(channel, *track)) return;
  const SChannelTestSettings settings = view_.ReadTestSettings();
  const std::unique_ptr<CStimulusPlan> plan = LoadChosenPlan(settings);
  if (!plan || !RewindForFirstTest()) return;
  if (!StartOne(channel, *track, *plan, settings)) return;
  UpdateMenus();
  view_.SetAcquisitionRunning(true);
}

bool CChannelTestController::StartAllChannelTests(const std::vector<std::string>& names) {
  if (!loop_.IsPlaying()) return false;
  // The position in names is the channel, so surplus names are ignored: three names on a
  // two-channel platform give n = 2.
  const int n = std::min(ChannelCount(), static_cast<int>(names.size()));
  std::vector<std::pair<int, CTrackRecord*>> wanted;
  for (int c = 0; c < n; ++c) {
    CTrackRecord* track = tracks_.FindTrack(names[c]);
    // Tested tracks are skipped without a message.
    if (track != nullptr && !track->HasData) wanted.emplace_back(c, track);
  }
  if (wanted.empty()) return false;
  const SChannelTestSettings settings = view_.ReadTestSettings();
  const std::unique_ptr<CStimulusPlan> plan = LoadChosenPlan(settings);
  // Started together, the tests all begin with the file's first frame.
  if (!plan || !RewindForFirstTest()) return false;
  int started = 0;
  for (const auto& [channel, track] : wanted) {
    // Checked inside the loop because earlier rounds change the map. If one track is named for
    // channels 0 and 1, it starts on 0 and is then refused with a message on 1.
    if (RefuseBusy(channel, *track)) continue;
    if (StartOne(channel, *track, *plan, settings)) ++started;
  }
  if (started == 0) {
    UpdateMenus();
    return false;
  }
  // Set even when just one of the wanted tests started, and before UpdateMenus, which reads it to
  // grey the single entries.
  started_together_ = true;
  UpdateMenus();
  view_.SetAcquisitionRunning(true);
  return true;
}

// True means the start may go on, not that a rewind took place: a camera, or a file that already
// has a running test, passes straight through. It must be called before the first Insert, as the
// map is no longer empty afterwards.
bool CChannelTestController::RewindForFirstTest() {
  // A test on a file covers the recording from its first frame, wherever
  // playback had got to; a test that joins one already running on the file
  // starts where playback is.
  if (loop_.GetSource() != CAcquisitionLoop::Source::VideoFile || !tests_.IsEmpty()) return true;
  return loop_.RestartFile();
}

bool CChannelTestController::StartOne(int channel, CTrackRecord& track, const CStimulusPlan& plan,
                                      const SChannelTestSettings& settings) {
  CPlatform* platform = context_.GetCurrentPlatform();
  CTrackAnalyzer* analyser = tracks_.FindAnalyzer(track.GetTrackName());
  if (platform == nullptr || analyser == nullptr) return false;
  // Taken before the writes below, so that a refusal by the test map can undo them.
  const TrackStartFields before(track);
  track.AdaptTime = settings.adapt_time_s;
  track.SetIOPlanName(settings.plan_name);
  track.FrameRate = loop_.GetFrameRate();
  // For other values the track keeps the source type and path it had.
  if (platform->VideoSourceType == 1) {
    track.VideoSourceType = 1;
    track.SetVideoSourcePath(platform->VideoFilePath);
  }
  // The time is read after any rewind, so the test is entered with the time of the position it
  // really starts from.
  if (!tests_.Insert(channel, &track, analyser, loop_.GetCurrentTime())) {
    before.Restore(track, platform);
    return false;
  }

  if (loop_.GetSource() == CAcquisitionLoop::Source::Camera) {
    // No result comes back: if the channel has no executor or it does not start, the test still
    // runs, just without a plan run to stop or report later.
    StartExecutor(channel, plan, track, settings);
    // Set before AddTrack, which is called whether or not recording was chosen.
    track.VideoRecord = settings.record_video ? 1 : 0;
    VideoRecordingSetup setup;
    setup.user_folder = settings.user_folder;
    setup.experiment_name = settings.experiment_name;
    setup.frame_width = loop_.GetFrameWidth();
    setup.frame_height = loop_.GetFrameHeight();
    recorder_.AddTrack(&track, setup);
  } else {
    // Tests on a video file never drive the control box and never record.
    track.VideoRecord = 0;
  }

  view_.SetTrackItemState(track.GetTrackName(), TrackItemState::kRunning);
  view_.TracksModified();
  view_.ClearTrackResults();
  // Has to follow Insert, because selecting the option looks the track up in the test map to show
  // its animal.
  AddOption(track.GetChannelName());
  // The new test gets its row with the first frame it sees.
  next_store_s_ = loop_.GetCurrentTime();
  return true;
}

void CChannelTestController::FrameDone(float t) {
  // A frame at 10.0 queues a store and moves the due time to 14.0, so frames before 14.0 return
  // here. store_queued_ keeps a second store from being queued while the first still waits to run.
  if (tests_.IsEmpty() || store_queued_ || t < next_store_s_) return;
  store_queued_ = true;
  next_store_s_ = t + kRunningStoreIntervalS;
  // The store waits for the end of the tick: a frame is never late for it.
  std::weak_ptr<bool> alive = alive_;
  view_.RunLater(std::chrono::milliseconds(0), [this, alive] {
    const std::shared_ptr<bool> still = alive.lock();
    if (still && *still) StoreRunningTests();
  });
}

CTrackManager::TrackListStore CChannelTestController::TrackListWriter() {
  return [this](const std::vector<int>& ids) {
    if (experiment_table_ == nullptr || !current_experiment_) return true;
    // The experiment is asked for when the list is written, not when the writer is made, so a
    // change of experiment in between is respected. No current experiment counts as success.
    const CExperimentInfo* experiment = current_experiment_();
    return experiment == nullptr || experiment->UpdateTrackRecordResult(*experiment_table_, ids);
  };
}

void CChannelTestController::StoreRunningTests() {
  // Cleared before the early returns below; left set, it would make FrameDone refuse all later
  // stores.
  store_queued_ = false;
  std::vector<CTrackManager::SRunningTest> running;
  for (const int channel : tests_.ListChannels()) {
    CTrackRecord* track = tests_.FindTrack(channel);
    const CTrackAnalyzer* analyser = tests_.FindAnalyzer(channel);
    if (track != nullptr && analyser != nullptr) {
      running.push_back({track, analyser, recorder_.RecordingPathOf(track)});
    }
  }
  // The tests may have ended between the queuing and this call.
  if (running.empty()) return;
  std::string why;
  if (tracks_.StoreRunningTests(running, TrackListWriter(), &why)) {
    store_failing_ = false;
    return;
  }
  // Every few seconds a box would follow the last one: the operator hears
  // of it once, the stores go on trying.
  if (store_failing_) return;
  store_failing_ = true;
  context_.GetErrorSink().Report(FillName(kRunningStoreFailedText, why));
}

void CChannelTestController::StartExecutor(int channel, const CStimulusPlan& plan,
                                           const CTrackRecord& track,
                                           const SChannelTestSettings& settings) {
  CCountedPtr<CChannel> target;
  const CPlatform* platform = context_.GetCurrentPlatform();
  if (platform == nullptr || !platform->GetChannel(channel, target) || !target ||
      !target->PlanExecutor) {
    return;
  }
  // The outputs a stopped test left for their delayed switch-off go off
  // now, so that switch-off cannot end the new test's stimuli.
  for (std::size_t i = 0; i < pending_.size();) {
    if (pending_[i].channel.Get() == target.Get()) {
      // The call erases entry i and the next one moves into its place, so i advances only when
      // nothing was removed.
      SwitchOffNow(pending_[i].id);
    } else {
      ++i;
    }
  }
  CPlanExecutor& executor = *target->PlanExecutor;
  executor.SetChannel(channel);
  executor.SetControlBox(control_box_);
  executor.Load(track.AdaptTime, plan);
  // An entry in plan_runs_ means that this test started an executor. StopExecutor depends on that
  // and does nothing for a channel without one.
  if (!executor.Start()) return;
  // Keeps copies of the names rather than the track, since the report may come after the test has
  // ended and the track can no longer be found.
  plan_runs_[channel] = PlanRun{track.GetTrackName(), track.GetChannelName(), settings.plan_name,
                                context_.FormatLocalNow(), settings.user_folder,
                                settings.experiment_name};
}

void CChannelTestController::StopExecutor(CTrackRecord& track, int channel, bool switch_off_now) {
  const CCountedPtr<CChannel>& target = track.GetChannel();
  const auto started = plan_runs_.find(channel);
  if (started == plan_runs_.end()) return;
  const PlanRun run = started->second;
  // Removed before the executor is looked at, so one run cannot be stopped or reported twice.
  plan_runs_.erase(started);
  if (!target || !target->PlanExecutor) return;
  // A plan that ran to its end needs no delayed switch-off, so it is joined and reported at once
  // and does not enter pending_.
  if (!target->PlanExecutor->IsRunning()) {
    // The plan ended by itself; its worker has switched off already.
    target->PlanExecutor->Join();
    ReportPlanRun(*target->PlanExecutor, channel, run);
    return;
  }
  target->PlanExecutor->Stop();
  const int id = next_pending_id_++;
  // The entry holds its own counted pointer, so the channel and its executor outlive the track's
  // use of them until the switch-off.
  pending_.push_back(PendingSwitchOff{id, target, channel, run});
  if (switch_off_now) {
    SwitchOffNow(id);
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // Passes the id, not a position or reference, because pending_ can change during the delay. If a
  // new test or a close has already handled the entry, the id is not found and the call does
  // nothing.
  view_.RunLater(kSwitchOffDelay, [this, alive, id] {
    const std::shared_ptr<bool> still = alive.lock();
    if (still && *still) SwitchOffNow(id);
  });
}

void CChannelTestController::SwitchOffNow(int pending_id) {
  const auto found = std::find_if(pending_.begin(), pending_.end(),
                                  [&](const PendingSwitchOff& p) { return p.id == pending_id; });
  if (found == pending_.end()) return;
  // Copied out because the erase destroys the entry. Erasing before the wait and the report means
  // a further call with the same id returns at once.
  const CCountedPtr<CChannel> channel = found->channel;
  const int channel_index = found->channel_index;
  const PlanRun run = found->run;
  pending_.erase(found);
  if (!channel || !channel->PlanExecutor) return;
  // The worker sends its own switch-off as it ends; once it has, the
  // channel's outputs are switched off once more.
  channel->PlanExecutor->Join();
  channel->PlanExecutor->AllOff();
  ReportPlanRun(*channel->PlanExecutor, channel_index, run);
}

void CChannelTestController::ReportPlanRun(CPlanExecutor& executor, int channel_index,
                                           const PlanRun& run) {
  // The report starts with the executor's incidents; offs the box still has to send are added
  // below. If there are neither, the run ends without message or log.
  SPlanRunReport report{run.track_name, run.channel_name, run.plan_name, run.experiment_name,
                        run.started_at, executor.GetIncidents()};
  if (control_box_ != nullptr) {
    // The box goes on sending these; the test's animal may still get them.
    const std::string second = std::to_string(executor.SecondOfRun()) + "秒===>";
    for (const BoxOutput& output : control_box_->PendingOffs(channel_index)) {
      report.lines.push_back(second + StimulusKindName(output.kind) + "仍未关闭, 控制箱继续重试关闭");
    }
  }
  if (report.lines.empty()) return;
  // Looked up again by name. A null result is allowed: the log path is then built as for a track
  // without a recording.
  const CTrackRecord* track = tracks_.FindTrack(run.track_name);
  const fs::path log = PlanRunLogPath(
      run.user_folder, run.experiment_name, run.track_name, track != nullptr && track->VideoRecord == 1,
      track != nullptr ? track->GetVideoRecordFileName() : std::string(),
      std::chrono::system_clock::now());
  // Written before the message is shown, because the text tells the operator whether the logging
  // worked.
  const bool logged = AppendPlanRunLog(log, report);
  prompt_.ShowMessage(kPlanReportCaption, PlanRunWarningText(report, log, logged),
                      PromptIcon::Warning);
}

void CChannelTestController::AddOption(const std::string& name) {
  options_.push_back(name);
  // The first option is selected, not the new one. With "A" running, starting "B" gives {A, B} and
  // the state box stays on A.
  view_.SetChannelOptions(options_, 0);
  OnChannelOptionChanged(options_.front());
}

// Called after the test has left the map, so the selection moves to a channel that still runs.
// With nothing left, -1 clears both the combo selection and the loop's state box channel.
void CChannelTestController::RemoveOption(const std::string& name) {
  const auto found = std::find(options_.begin(), options_.end(), name);
  if (found != options_.end()) options_.erase(found);
  if (!options_.empty()) {
    view_.SetChannelOptions(options_, 0);
    OnChannelOptionChanged(options_.front());
    return;
  }
  view_.SetChannelOptions(options_, -1);
  view_.ClearStateBox();
  loop_.SetStateBoxChannel(-1);
}

void CChannelTestController::OnChannelOptionChanged(const std::string& channel_name) {
  if (channel_name.empty()) return;
  const CPlatform* platform = context_.GetCurrentPlatform();
  const int n = ChannelCount();
  // Without a platform n is 0, so the pointer is not used. A name that matches no channel leaves
  // the state box channel as it was, and that channel's animal is shown again.
  for (int i = 0; i < n; ++i) {
    std::string name;
    if (platform->GetChannelName(i, name) && name == channel_name) {
      loop_.SetStateBoxChannel(i);
      break;
    }
  }
  const CTrackRecord* track = tests_.FindTrack(loop_.GetStateBoxChannel());
  if (track == nullptr) return;
  std::string group;
  int number = 0;
  SplitAnimalName(track->GetMouseName(), group, number);
  view_.ShowAnimal(group, number);
}

void CChannelTestController::StopChannelTest(int channel) {
  // The pause object lives until the method returns, so the stop and the menu update both fall
  // within it.
  const CAcquisitionLoop::CPause pause(loop_);
  StopOne(channel, false);
  UpdateMenus();
}

void CChannelTestController::StopAllTests() {
  const CAcquisitionLoop::CPause pause(loop_);
  for (const int channel : tests_.ListChannels()) StopOne(channel, false);
  UpdateMenus();
}

void CChannelTestController::StopAllTestsAtSourceEnd(float t) {
  const CAcquisitionLoop::CPause pause(loop_);
  std::string lines;
  for (const int channel : tests_.ListChannels()) {
    const CTrackRecord* track = tests_.FindTrack(channel);
    const CTrackAnalyzer* analyser = tests_.FindAnalyzer(channel);
    if (track == nullptr || analyser == nullptr) continue;
    // Name, elapsed time and planned time are read before StopOne, which takes the test out of the
    // map.
    const std::string name = track->GetTrackName();
    const float elapsed = t - track->StartTime;
    const int planned = analyser->GetEndTime();
    // A test whose time was not up yet ends short of its plan.
    if (StopOne(channel, false) && elapsed < static_cast<float>(planned)) {
      char line[512];
      // snprintf cuts a line that would not fit the buffer, so a very long track name shortens its
      // line.
      std::snprintf(line, sizeof line, kSourceEndedLine, name.c_str(), elapsed, planned);
      lines += line;
    }
  }
  UpdateMenus();
  // One message for all tests, shown after the last has been stopped and stored, so saving does
  // not wait for the operator.
  if (!lines.empty()) {
    prompt_.ShowMessage(kSourceEndedCaption, kSourceEndedText + lines, PromptIcon::Warning);
  }
}

bool CChannelTestController::StopOne(int channel, bool switch_off_now) {
  CTrackRecord* track = nullptr;
  CTrackAnalyzer* analyser = nullptr;
  // Removing first makes the calls below, which look at the map, see just the remaining tests. A
  // null track means the channel had no test; the method then changes nothing else.
  const bool has_points = tests_.Remove(channel, track, analyser);
  if (track == nullptr) return false;

  StopExecutor(*track, channel, switch_off_now);
  recorder_.TrackStopped(track);
  RemoveOption(track->GetChannelName());

  const std::string name = track->GetTrackName();
  if (has_points) {
    const std::string selected = view_.SelectedTrackName();
    // The analyser is passed on from Remove, since the map can no longer supply it.
    if (selected.empty() || selected == name) view_.ShowTrackResults(*track, *analyser);
    tracks_.SaveTrack(*track);
    TrackListWriter()(tracks_.CopyTrackIds());
    view_.ResultsChanged();
    view_.SetTrackItemState(name, TrackItemState::kTested);
    view_.TracksModified();
  } else {
    // Nothing was measured: the track can be tested again, and nothing of
    // its test stays stored.
    track->HasData = false;
    tracks_.DropRunningStore(*track, TrackListWriter());
    view_.SetTrackItemState(name, TrackItemState::kNotTested);
  }
  // The acquisition flag is program-wide, so it falls with the last test and not while other
  // channels go on.
  if (tests_.IsEmpty()) view_.SetAcquisitionRunning(false);
  return has_points;
}

void CChannelTestController::RequestStopChannel(int channel) {
  if (!loop_.IsPlaying() || channel < 0 || channel >= ChannelCount()) return;
  // If the test ends by itself while the question is open, a yes finds no track on the channel and
  // stops nothing.
  if (!prompt_.AskYesNo(kStopCaption, FillName(kStopOneQuestion, ChannelName(channel)))) return;
  StopChannelTest(channel);
}

void CChannelTestController::RequestStopAll() {
  if (!loop_.IsPlaying()) return;
  if (!prompt_.AskYesNo(kStopCaption, kStopAllQuestion)) return;
  StopAllTests();
}

// Blocks until the workers have ended. Besides the tests stopped here, it also finishes
// switch-offs still waiting from earlier stops, so pending_ is empty on return.
void CChannelTestController::StopAllTestsForClose() {
  const CAcquisitionLoop::CPause pause(loop_);
  for (const int channel : tests_.ListChannels()) StopOne(channel, true);
  while (!pending_.empty()) SwitchOffNow(pending_.front().id);
  UpdateMenus();
}

void CChannelTestController::ResampleChannelBackground(int channel) {
  if (loop_.GetSource() == CAcquisitionLoop::Source::None) return;
  const std::string name = ChannelName(channel);
  if (name.empty()) return;
  // Taken before the frame size is read and held until the detector has the new background.
  const CAcquisitionLoop::CPause pause(loop_);
  CFrameImageBuffer frame(loop_.GetFrameWidth(), loop_.GetFrameHeight());
  // A zero-filled buffer would become a black background.
  if (!loop_.TakeOneFrame(frame)) {
    prompt_.ShowMessage(kResampleCaption, kResampleNoFrameText, PromptIcon::Warning);
    return;
  }
  loop_.GetDetector().ResampleBackground(name, frame.GetPixels(), frame.GetByteCount());
}

void CChannelTestController::ReadThresholds() { tests_.ReadThresholds(); }
