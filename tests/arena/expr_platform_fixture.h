/*
 * Lets a test drive the presenter without a window, a device or an operator and then read back
 * what it did. PresenterFixture builds the parts and hands them to the presenter, so a command
 * such as OnLoadPlatform takes its answer from the scripted dialogs, works on the host's stores
 * and detectors, and leaves its traces in the view and the display. Answers must be queued before
 * the command that asks for them. StoreTestedTrack needs a platform that is already stored, so a
 * track comes after a load.
 */
#pragma once

// Fakes for the platform view's presenter: a host over test-owned stores and
// detectors, a view and a display that record what they are told, and
// scripted dialogs; plus frames and video files with bright discs on black.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "arena/expr_platform_presenter.h"
#include "arena/platform_display.h"
#include "camera/camera_frame_source.h"
#include "external/sightrel.h"
#include "model/animal_field.h"
#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/platform_change_flags.h"
#include "model/region_shape.h"
#include "model/ruler_element.h"
#include "model/track_record.h"
#include "storage/experiment_result_table.h"
#include "storage/platform_manager.h"
#include "tests/camera/fake_camera.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_database.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"

// Owns the stores, the current platform and the two detectors, and answers the presenter from
// public members that a test can set or read. The context and the camera belong to the caller and
// must outlive it.
class CTestPlatformHost final : public IPlatformViewHost {
 public:
  CTestPlatformHost(CAdoConnection& connection, CTestTrackingContext& context,
                    CCameraFrameSource* camera)
      : context_(context),
        platforms(connection),
        tracks(connection, context),
        experiments(connection),
        camera_(camera) {}

  CPlatform* GetCurrentPlatform() override { return current.get(); }
  // The assignment destroys the previous platform, so the context's raw pointer is refreshed right
  // after it and is not left on a deleted object. Passing null clears both.
  void SetCurrentPlatform(std::unique_ptr<CPlatform> platform) override {
    current = std::move(platform);
    context_.platform = current.get();
  }
  // The index must be 0 or 1. The result is null before CreateDetectors and after DeleteDetectors.
  CSightrel* GetDetector(int index) override { return detectors[static_cast<std::size_t>(index)].get(); }
  // Replaces both detectors, so settings given to the old pair are gone and must be sent again.
  // The counter goes up once a call, not once a detector.
  void CreateDetectors() override {
    for (auto& d : detectors) d = std::make_unique<CSightrel>();
    ++detectors_created;
  }
  void DeleteDetectors() override {
    for (auto& d : detectors) d.reset();
  }
  int GetExperimentMode() override { return mode; }
  bool IsExperimentStarted() override { return started; }
  // Hands out a reference: the presenter sets bits straight in the member, and a test may reset it
  // to 0 to see just what follows.
  int& PlatformModifiedFlags() override { return platform_bits; }
  void AddModifiedFlags(int bits) override { modified |= bits; }
  CExperimentInfo* GetCurrentExperiment() override { return experiment.get(); }
  CPlatformManager* GetPlatformManager() override { return &platforms; }
  CTrackManager* GetTrackManager() override { return &tracks; }
  CExperimentResultTable* GetExperimentTable() override { return &experiments; }
  CPlatformChangeFlags* GetChangeFlags() override { return &change_flags; }
  CCameraFrameSource* GetCamera() override { return camera_; }
  // The three notices share one list, so tests can compare their order too; adding a field, for
  // example, gives "fields" and then "columns 3".
  void FieldColumnsChanged(int what) override { notices.push_back("columns " + std::to_string(what)); }
  void AnimalFieldsChanged() override { notices.push_back("fields"); }
  void StateThresholdsChanged() override { notices.push_back("thresholds"); }

 private:
  CTestTrackingContext& context_;

 public:
  CPlatformManager platforms;
  CTrackManager tracks;
  CExperimentResultTable experiments;
  CPlatformChangeFlags change_flags;
  std::unique_ptr<CExperimentInfo> experiment;
  std::unique_ptr<CPlatform> current;
  std::unique_ptr<CSightrel> detectors[2];
  int detectors_created = 0;
  int mode = 1;
  bool started = false;
  int platform_bits = 0;
  int modified = 0;
  std::vector<std::string> notices;

 private:
  CCameraFrameSource* camera_;
};

class CRecordingPlatformView final : public IExprPlatformView {
 public:
  void ShowDefaultPage() override { page = "default"; }
  void DeleteTree() override {
    tree_name.clear();
    channel_pages.clear();
    fields.clear();
    checks.clear();
  }
  // Drops the old record first, so that nothing of a former platform stays. The page and
  // checks_locked are left alone, so the presenter has to set them separately.
  void BuildTree(const CPlatform& platform) override {
    ++trees_built;
    tree_name = platform.GetName();
    channel_pages.clear();
    checks.clear();
    fields.clear();
    // The 16 channels start unchecked and the loop below turns on those the platform has. With
    // channels 2 and 5 there are 16 entries, two of them true; in the other order those two would
    // be wiped.
    for (int n = 1; n <= 16; ++n) checks["通道" + std::to_string(n)] = false;
    for (int i = 0; i < platform.GetChannelCount(); ++i) {
      std::string name;
      platform.GetChannelName(i, name);
      channel_pages.push_back(name);
      checks[name] = true;
    }
    for (int i = 0; i < platform.GetAnimalFieldCount(); ++i) {
      fields.push_back(platform.GetAnimalFieldPtr(i)->GetName());
    }
  }
  void ShowRootPage() override { page = "root"; }
  void SetRootName(const std::string& name) override { tree_name = name; }
  void AddChannelPages(const CChannel& channel, int) override { channel_pages.push_back(channel.GetName()); }
  void RemoveChannelPages(const std::string& name) override { std::erase(channel_pages, name); }
  void SetChannelChecked(const std::string& name, bool checked) override { checks[name] = checked; }
  void LockChannelChecks() override { checks_locked = true; }
  void AddAnimalFieldItem(const CAnimalField& field) override {
    fields.push_back(field.GetName());
    page = "field " + field.GetName();
  }
  void RemoveAnimalFieldItem(const std::string& name) override {
    std::erase(fields, name);
    page = "动物属性";
  }
  // The rectangle is kept as left, top, width and height, not as two corners, and a later one for
  // the same channel replaces it.
  void ShowContour(const std::string& name, int l, int t, int w, int h) override {
    contours[name] = {l, t, w, h};
  }
  void SetThreshPagesAlgorithm(int a) override { algorithm = a; }
  void ClearCharts() override {
    distance_values.clear();
    area_values.clear();
    ++charts_cleared;
  }
  void AddDistanceValue(int v) override { distance_values.push_back(v); }
  void AddAreaValue(int v) override { area_values.push_back(v); }
  // Keyed by id, so starting a running timer again changes its period and killing an idle one does
  // nothing. No time passes here: tests call OnTimer themselves.
  void StartTimer(int id, int period_ms) override { timers[id] = period_ms; }
  void KillTimer(int id) override { timers.erase(id); }

  std::string page;
  std::string tree_name;
  int trees_built = 0;
  std::vector<std::string> channel_pages;
  std::map<std::string, bool> checks;
  bool checks_locked = false;
  std::vector<std::string> fields;
  std::map<std::string, std::tuple<int, int, int, int>> contours;
  int algorithm = -1;
  std::vector<int> distance_values;
  std::vector<int> area_values;
  int charts_cleared = 0;
  std::map<int, int> timers;
};

class CRecordingDisplay final : public IPlatformDisplay {
 public:
  void SetFrameSize(int w, int h) override { frame_size = {w, h}; }
  void DrawFrame(const unsigned char* pixels, int w, int h, int) override {
    ++frames_drawn;
    // Copies the pixels, since the caller may reuse its buffer. The rows must be packed with 3
    // bytes a pixel: 640 x 480 takes 921600 bytes.
    last_frame.assign(pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  }
  // Shares the shape and does not copy it, so a test that moves the shape found here moves the
  // channel's own region, as a drag on the screen would.
  void AddShape(const std::string& name, const CCountedPtr<CRegionShape>& shape) override {
    shapes[name] = shape;
  }
  void AddRuler(const CCountedPtr<CRulerElement>& ruler) override { rulers[ruler->GetName()] = ruler; }
  bool RemoveShape(const std::string& name, const std::string&) override { return shapes.erase(name) > 0; }
  void RemoveRuler(const std::string& name) override { rulers.erase(name); }
  void ClearShapes() override { shapes.clear(); }
  void ClearRulers() override { rulers.clear(); }
  void SelectShape(const std::string& name, const std::string& title) override {
    selected = name + "/" + title;
  }
  void SelectRuler(const std::string& name) override { selected = name + "/ruler"; }
  void DeselectAll() override { selected.clear(); }
  bool FindVideoContour(const std::string& name, CCountedPtr<CRegionShape>& shape) override {
    auto it = shapes.find(name);
    if (it == shapes.end()) return false;
    shape = it->second;
    return true;
  }
  void ClearFrame() override {
    ++frames_cleared;
    last_frame.clear();
  }
  void SetEditingLocked(bool value) override { locked = value; }
  void Repaint() override {}

  std::pair<int, int> frame_size{0, 0};
  int frames_drawn = 0;
  int frames_cleared = 0;
  std::vector<unsigned char> last_frame;
  std::map<std::string, CCountedPtr<CRegionShape>> shapes;
  std::map<std::string, CCountedPtr<CRulerElement>> rulers;
  std::string selected;
  bool locked = false;
};

// Answers each dialog from a queue filled beforehand. New, save as and load draw on the same queue
// of names, so their answers must stand in the order in which the dialogs appear.
class CScriptedPlatformDialogs final : public IPlatformDialogs {
 public:
  std::optional<std::string> AskNewPlatformName(bool save_as) override {
    asked.push_back(save_as ? "save as" : "new");
    return Next(names);
  }
  std::optional<std::string> AskPlatformToLoad() override {
    asked.push_back("load");
    return Next(names);
  }
  std::optional<AnimalFieldInput> AskAnimalField() override {
    asked.push_back("field");
    // Calling front on an empty deque is undefined, so a dialog nobody scripted marks the test as
    // failed and returns no input. ADD_FAILURE does not stop the test.
    if (field_inputs.empty()) {
      ADD_FAILURE() << "unexpected field dialog";
      return std::nullopt;
    }
    auto input = field_inputs.front();
    field_inputs.pop_front();
    return input;
  }

  std::deque<std::optional<std::string>> names;
  std::deque<std::optional<AnimalFieldInput>> field_inputs;
  std::vector<std::string> asked;

 private:
  // Takes the first answer off the queue. A queued nullopt is passed on without a failure, unlike
  // an empty queue.
  static std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue) {
    if (queue.empty()) {
      ADD_FAILURE() << "unexpected name dialog";
      return std::nullopt;
    }
    auto name = queue.front();
    queue.pop_front();
    return name;
  }
};

// A black frame with a bright (grey 220) disc of radius 14 at each centre:
// animals for the detector's default band of 130 to 255 on an even
// background.
inline cv::Mat DiscFrame(const std::vector<cv::Point>& animals, cv::Size size = {640, 480}) {
  cv::Mat frame(size, CV_8UC3, cv::Scalar::all(0));
  // A filled circle of radius 14 spans 2 * 14 + 1 = 29 pixels each way, which the checks on target
  // sizes rely on.
  for (const cv::Point& p : animals) cv::circle(frame, p, 14, cv::Scalar::all(220), cv::FILLED);
  return frame;
}

// Writes an MJPG AVI of the frames; false when this OpenCV cannot.
inline bool WriteFramesVideo(const std::filesystem::path& path, double fps,
                            const std::vector<cv::Mat>& frames) {
  if (frames.empty()) return false;
  cv::VideoWriter writer(path.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                         frames.front().size());
  if (!writer.isOpened()) return false;
  for (const cv::Mat& f : frames) writer.write(f);
  // Closes the file before returning, so that the caller can open it for reading at once.
  writer.release();
  return true;
}

// Stores a tested track "A-动物 1-1" of group A on the channel of the
// platform, so that the platform has stored tracks. The context reads the
// platform and the plan "方案1".
inline void StoreTestedTrack(CTrackManager& tracks, CTestTrackingContext& context,
                             const CAnimalGroupSet& groups, CPlatform* platform, const char* channel) {
  context.platform = platform;
  auto track = std::make_unique<CTrackRecord>("A-动物 1");
  track->SetTrackName("A-动物 1-1");
  track->SetIOPlanName("方案1");
  track->SetTrackChannel(channel, platform);
  // The assertions in here leave just this function, so the calling test goes on after a failure.
  ASSERT_TRUE(tracks.AddTrack(std::move(track), &groups));
  // The pointer was moved into AddTrack, so the record is looked up again by its track name for
  // the edits below.
  CTrackRecord* stored = tracks.FindTrack("A-动物 1-1");
  stored->ClearTrackSet();
  for (const TrackPoint& p : MakeWindows(10, std::string(40, 'M'), 0.0f)) {
    stored->AppendTrackPoint(p.time, p.value, p.PackedXY());
  }
  stored->HasData = true;
  ASSERT_TRUE(tracks.FindAnalyzer("A-动物 1-1")->ReanalyseTrack(*stored));
  stored->UpdateTrackDuration();
  ASSERT_TRUE(tracks.SaveTrack(*stored));
}

// A channel whose region is the given rectangle, with its ruler inside it.
inline CCountedPtr<CChannel> PlacedChannel(const std::string& name, int left, int top, int right,
                                           int bottom) {
  auto channel = MakeCounted<CChannel>(name);
  auto* rect = new CRectRegionShape(left, top, right, bottom);
  rect->SetRole(CRegionShape::kContourRole);
  rect->SetTitle(CChannel::kContourTitle);
  channel->SetShape(CCountedPtr<CRegionShape>(rect));
  // The ruler is 100 pixels long and is placed from the region's corner: left 20 and top 20 give x
  // from 50 to 150 at y 60.
  channel->SetRuler(CCountedPtr<CRulerElement>(new CRulerElement(name, left + 30, left + 130, top + 40)));
  return channel;
}

// The presenter with its fakes over a temporary database and a fake camera
// with one device ("USB Camera") delivering 640 x 480.
struct PresenterFixture : testing::Test {
  PresenterFixture() {
    // The fake camera shares this script object, so values set here reach it although it was built
    // before.
    camera_script->names = {"USB Camera"};
    camera_script->fps = 20.0;
    host.experiment = host.experiments.CreateExperiment();
    context.AddPlan("方案1", 10, 2, 2, 3);
    groups.SetGroup(0, "A", 10, {});
  }

  // A stored platform named `name` with channels 2 and 5 side by side.
  void StorePlatform(const std::string& name, int arithmetic = 0) {
    CPlatform platform;
    platform.SetName(name);
    platform.Arithmetic = arithmetic;
    platform.AddPlatformChannel(PlacedChannel("通道2", 20, 20, 300, 460));
    platform.AddPlatformChannel(PlacedChannel("通道5", 340, 20, 620, 460));
    ASSERT_TRUE(host.platforms.SaveNewPlatform(platform));
  }

  void LoadPlatform(const std::string& name) {
    // Goes behind names already queued, so the queue should be empty when a test calls this.
    // Unsaved changes on the current platform bring up a question that needs its own answer.
    dialogs.names.push_back(name);
    presenter.OnLoadPlatform();
    ASSERT_NE(host.current, nullptr);
  }

  void StoreTrackOnChannel2() { StoreTestedTrack(host.tracks, context, groups, host.current.get(), "通道2"); }

  int Detections(int detector, const cv::Mat& frame, std::vector<SR_MouseTarget>* out = nullptr) {
    SR_MouseTarget targets[20] = {};
    const int n = host.detectors[detector]->Sightrel(frame.data, frame.cols, frame.rows, targets, 20);
    // A negative result would put the end of the range before its start, so it is taken as no
    // targets.
    if (out != nullptr) out->assign(targets, targets + std::max(n, 0));
    return n;
  }

  // The order of the members is needed: the script must exist before the camera, the database and
  // the context before the host, and the parts the presenter refers to before the presenter.
  // Destruction runs backwards, so the presenter goes before the parts it uses.
  std::shared_ptr<FakeCameraScript> camera_script = std::make_shared<FakeCameraScript>();
  CCameraFrameSource camera{640, 480, std::make_unique<CFakeCamera>(camera_script)};
  CTestDatabase db;
  CTestTrackingContext context;
  CAnimalGroupSet groups;
  CTestPlatformHost host{db.connection(), context, &camera};
  CRecordingPlatformView view;
  CRecordingDisplay display;
  CScriptedPlatformDialogs dialogs;
  CScriptedPrompt prompt;
  CExprPlatformPresenter presenter{host, view, display, dialogs, prompt};
  CTempDir files;
};
