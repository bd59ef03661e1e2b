#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arena/live_state_classifier.h"
#include "base/counted_ptr.h"

class CAnimalField;
class CCameraFrameSource;
class CChannel;
class CClipora;
class CExperimentInfo;
class CExperimentResultTable;
class CPlatform;
class CPlatformChangeFlags;
class CPlatformManager;
class CSightrel;
class CTrackManager;
class IPlatformDisplay;
class IPromptService;

// What the platform view works on: the program's current platform and
// detectors, the experiment's state, the stores, and where its notices to
// the other views go. The program's host reads and writes the program-wide
// objects; tests give their own.
class IPlatformViewHost {
 public:
  virtual ~IPlatformViewHost() = default;

  // Null when no platform is current.
  virtual CPlatform* GetCurrentPlatform() = 0;
  // Makes `platform` current (null: none); the old one is deleted.
  virtual void SetCurrentPlatform(std::unique_ptr<CPlatform> platform) = 0;
  // Detector 0 serves the preview, detector 1 the tests and replays; null
  // while none exist.
  virtual CSightrel* GetDetector(int index) = 0;
  // Replaces both detectors by new ones with the library's defaults.
  virtual void CreateDetectors() = 0;
  virtual void DeleteDetectors() = 0;

  // 0 no experiment, 1 new, 2 opened from a file.
  virtual int GetExperimentMode() = 0;
  // The current new experiment has its first track.
  virtual bool IsExperimentStarted() = 0;
  // The changed parts of the current platform (PLATFORM_MOD_...).
  virtual int& PlatformModifiedFlags() = 0;
  // Adds bits to the experiment's unsaved changes.
  virtual void AddModifiedFlags(int bits) = 0;
  // Null when no experiment is current.
  virtual CExperimentInfo* GetCurrentExperiment() = 0;

  virtual CPlatformManager* GetPlatformManager() = 0;
  virtual CTrackManager* GetTrackManager() = 0;
  virtual CExperimentResultTable* GetExperimentTable() = 0;
  virtual CPlatformChangeFlags* GetChangeFlags() = 0;
  // Null when the program has no camera source.
  virtual CCameraFrameSource* GetCamera() = 0;

  // Notices to the other views.
  virtual void FieldColumnsChanged(int what) = 0;  // data management view
  virtual void AnimalFieldsChanged() = 0;          // information view
  virtual void StateThresholdsChanged() = 0;       // track events view
};

// An animal field as the operator typed it.
struct AnimalFieldInput {
  std::string name;
  int type = 0;  // 0 numeric, 1 text
  std::string unit;
  std::string remark;
};

// The modal dialogs of the platform view; nullopt when cancelled.
class IPlatformDialogs {
 public:
  virtual ~IPlatformDialogs() = default;
  // The name of a new platform, checked against the stored names; the
  // dialog is titled for Save As when `save_as` is true.
  virtual std::optional<std::string> AskNewPlatformName(bool save_as) = 0;
  // One of the stored platforms.
  virtual std::optional<std::string> AskPlatformToLoad() = 0;
  virtual std::optional<AnimalFieldInput> AskAnimalField() = 0;
};

// The page tree, the pages and the timers of the platform view, as its
// presenter drives them.
class IExprPlatformView {
 public:
  virtual ~IExprPlatformView() = default;

  virtual void ShowDefaultPage() = 0;
  // Deletes every tree item with its page.
  virtual void DeleteTree() = 0;
  // Builds the tree and its pages for the platform: the root, "视频源",
  // "识别算法", "视频通道" with its sixteen channel items (the platform's
  // channels with their three pages), "状态阈值" and "动物属性" with the
  // fields.
  virtual void BuildTree(const CPlatform& platform) = 0;
  virtual void ShowRootPage() = 0;
  // The root item's text and the name on the root page.
  virtual void SetRootName(const std::string& name) = 0;
  // The three pages of a channel just added, under its channel item.
  virtual void AddChannelPages(const CChannel& channel, int algorithm) = 0;
  virtual void RemoveChannelPages(const std::string& channel_name) = 0;
  // Sets the channel page's check box without it reporting a change.
  virtual void SetChannelChecked(const std::string& channel_name, bool checked) = 0;
  // Channels can no longer be enabled or disabled.
  virtual void LockChannelChecks() = 0;
  // Adds the field's item and page and shows it.
  virtual void AddAnimalFieldItem(const CAnimalField& field) = 0;
  // Shows the "动物属性" page and deletes the field's item.
  virtual void RemoveAnimalFieldItem(const std::string& name) = 0;
  // The region shown on the channel's "平台轮廓图" page.
  virtual void ShowContour(const std::string& channel_name, int left, int top, int width,
                           int height) = 0;
  // Every "跟踪参数" page learns the algorithm.
  virtual void SetThreshPagesAlgorithm(int algorithm) = 0;
  // The two live charts of the "状态阈值" page.
  virtual void ClearCharts() = 0;
  virtual void AddDistanceValue(int value) = 0;
  virtual void AddAreaValue(int value) = 0;
  // Timer 0 plays a video file, timer 1 the camera; each tick comes back
  // as OnTimer. Starting a running timer restarts it with the new period.
  virtual void StartTimer(int id, int period_ms) = 0;
  virtual void KillTimer(int id) = 0;
};

// The decisions of the platform view ("实验设置"): the lifecycle of the
// current platform (new, load, save, save as, delete) with its refusals,
// the two detectors' settings, the page messages that edit the platform and
// its channels, the video source with its timers, and the live state
// preview. Each page message names the channel of the page that sent it;
// drags on the video apply to the channel whose region or ruler the display
// has selected. UI thread only.
class CExprPlatformPresenter {
 public:
  enum SourceKind { kNoSource = -1, kFileSource = 0, kCameraSource = 1 };
  static constexpr int kFileTimer = 0;
  static constexpr int kCameraTimer = 1;
  static constexpr int kCameraPeriodMs = 50;
  static constexpr int kCameraFrameRate = 20;
  static constexpr int kPlatformPage = 1;  // this view's tab
  static constexpr int kTargetCapacity = 20;

  CExprPlatformPresenter(IPlatformViewHost& host, IExprPlatformView& view,
                         IPlatformDisplay& display, IPlatformDialogs& dialogs,
                         IPromptService& prompt);
  ~CExprPlatformPresenter();
  CExprPlatformPresenter(const CExprPlatformPresenter&) = delete;
  CExprPlatformPresenter& operator=(const CExprPlatformPresenter&) = delete;

  // The platform commands.
  void OnNewPlatform();
  void OnLoadPlatform();
  void OnSavePlatform();
  void OnSavePlatformAs();
  void OnDeletePlatform();

  // Offers to store the shown platform before it is replaced.
  void AskSavePlatform();
  // Forgets the current platform, its detectors and its source.
  void ClosePlatform();
  // Pushes the platform's detection settings into both detectors.
  void ConfigureDetectors();
  // Builds the tree for the current platform, connects its channels to the
  // display and the detectors, and opens its source.
  void BuildPlatformTree();

  void OnExperimentOpened();
  void OnExperimentStarted();

  // The animal fields ("动物属性" menu).
  void OnAddAnimalField();
  void OnDeleteAnimalField(const std::string& name);

  // A channel page's check box. False when refused; the check box is then
  // put back.
  bool OnChannelEnabled(const std::string& channel_name, bool checked);

  // Page messages.
  // True when the source opened and is now the platform's.
  bool OnVideoSourceSelected(int kind, int camera_index, const std::string& path);
  void OnAlgorithmChanged(int algorithm);
  void OnFenceBandChanged(int band_width);
  void OnTargetSizeChanged(int width_min, int width_max, int height_min, int height_max);
  void OnGreyThresholdChanged(const std::string& channel_name, int which, int value);
  // False when there is no source to sample from.
  bool OnSampleBackground(const std::string& channel_name);
  void OnRulerLengthChanged(const std::string& channel_name, int length_mm);
  void OnMobilityThresholdChanged(int value);
  void OnAreaThresholdChanged(int value);
  void OnStateDurationChanged(int duration_ms);

  // Messages of the display window.
  void OnDisplayRulerChanged();
  void OnShapeChanged(int role);
  void OnEditRefused();

  // What the tree selection asks of the display.
  void SelectChannelShape(const std::string& channel_name, const std::string& title);
  void SelectChannelRuler(const std::string& channel_name);
  void DeselectAll();

  void OnTabChanged(int page);
  void OnTimer(int id);

  // Sources.
  void StopVideoSource();
  // `chosen`: the operator picked the camera; otherwise a platform opens
  // its camera by itself, and a failure of that is told once per run.
  bool OpenCameraSource(int camera_index, bool chosen);
  bool OpenVideoFileSource(const std::string& path);
  // Runs the live preview on the current frame.
  void DetectAndClassifyFrame();

  // State, for the view and tests.
  bool HasTree() const { return has_tree_; }
  const std::string& GetPlatformName() const { return platform_name_; }
  int GetSourceKind() const { return source_kind_; }
  int GetFrameRate() const { return frame_rate_; }
  int GetFrameCounter() const { return frame_counter_; }
  int GetFrameWidth() const { return frame_width_; }
  int GetFrameHeight() const { return frame_height_; }
  bool IsPreviewOn() const { return preview_on_; }
  bool IsEditingLocked() const { return editing_locked_; }
  bool IsTimerRunning(int id) const;
  int TimerPeriod(int id) const;
  // The channel whose region or ruler the display has selected; empty none.
  const std::string& GetDisplayChannel() const { return display_channel_; }
  // The frame shown last (owned by the source); null without one.
  const unsigned char* GetFrame() const { return frame_; }
  CLiveStateClassifier& Classifier() { return classifier_; }

 private:
  CPlatform* Platform() { return host_.GetCurrentPlatform(); }
  CCountedPtr<CChannel> FindChannel(std::string_view name);
  // A warning box whose caption names the action.
  void Warn(const std::string& caption, const std::string& text);
  bool RefuseInModeOrStarted(const char* caption, const char* mode_text, const char* started_text);
  bool PlatformHasStoredTracks();
  void BindExperimentToPlatform();
  void ClearPlatformChanges();
  void LockEditingIfTracksStored();
  void AddChannelBits(std::string_view channel_name, int bits);
  // Shows the channel's region and ruler and gives it to both detectors.
  void ConnectChannel(CChannel& channel);
  void UpdateChannelContour(CChannel& channel);
  void SampleBackground(CChannel& channel);
  // Applies a setting to detector 0, then detector 1.
  template <typename Call>
  void ForEachDetector(Call call);
  void StartSourceTimer(int id, int period_ms);
  void StopSourceTimer(int id);
  int FilePeriodMs() const;
  // Takes the new source's frame size for the platform, the detectors, the
  // display and the preview.
  void TakeSourceFrameSize(int width, int height);
  // A source of another frame size than the platform's: a platform with
  // stored tracks refuses it (false, the source stopped, the operator told);
  // any other takes its size, with its channels' regions and rulers fitted
  // into the frame and the operator told which channels had to change. The
  // changes are marked for the next save. `caption` names the source.
  bool AdoptSourceFrameSize(int width, int height, const char* caption);
  void StartPreview(int frame_rate, double exact_rate);
  void AdvanceFrameCounter();
  void RefuseSource(const char* caption, const char* text);

  IPlatformViewHost& host_;
  IExprPlatformView& view_;
  IPlatformDisplay& display_;
  IPlatformDialogs& dialogs_;
  IPromptService& prompt_;

  bool has_tree_ = false;
  std::string platform_name_;
  int source_kind_ = kNoSource;
  int frame_rate_ = 0;
  double exact_frame_rate_ = 0.0;
  int frame_width_ = 640;
  int frame_height_ = 480;
  unsigned char* frame_ = nullptr;
  std::unique_ptr<CClipora> clip_;
  int frame_counter_ = 0;
  bool preview_on_ = false;
  bool camera_failure_told_ = false;
  bool editing_locked_ = false;
  std::string display_channel_;
  std::array<int, 2> timer_period_{-1, -1};  // -1 while not running
  CLiveStateClassifier classifier_;
};
