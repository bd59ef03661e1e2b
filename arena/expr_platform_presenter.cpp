/*
 * Carries out the commands of the platform page on the current platform, which the host holds, and
 * keeps the tree, the display, the detectors and the preview in step with it. Edits are written to
 * the platform or its channels and leave change bits with the host; the save commands read those
 * bits to decide what to ask and store. Creating, loading and opening an experiment all end in
 * BuildPlatformTree, which needs the platform to be current and the detectors to exist. It opens
 * the video source, whose timer then drives the preview: grab a frame, detect, classify, draw,
 * count.
 */
#include "arena/expr_platform_presenter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "arena/channel_frame_fit.h"
#include "arena/platform_display.h"
#include "base/prompt_service.h"
#include "camera/camera_frame_source.h"
#include "camera/frame_image_buffer.h"
#include "external/clipora.h"
#include "external/glyphon.h"
#include "external/sightrel.h"
#include "model/animal_field.h"
#include "model/channel.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/platform_change_flags.h"
#include "model/region_shape.h"
#include "model/ruler_element.h"
#include "storage/platform_manager.h"
#include "tracking/track_manager.h"

namespace {

constexpr int kChannelItemCount = 16;
// AdvanceFrameCounter goes back to 0 after this number, so adding 1 to the counter cannot
// overflow.
constexpr int kLastFrameNumber = INT_MAX - 1;

// The name is also the key by which a channel is looked up, so it must match the stored one
// exactly; item 3 is "通道3".
std::string ChannelItemName(int n) { return "通道" + std::to_string(n); }

const char* const kFieldTracksText = "该平台下已经保存了实验记录,请先执行平台另存为操作";
const char* const kResolutionText = "该视频与平台视频源分辨率不一致";
const char* const kOpenVideoCaption = "打开视频";
const char* const kSaveCaption = "保存平台";
const char* const kDeleteCaption = "删除平台";

}  // namespace

CExprPlatformPresenter::CExprPlatformPresenter(IPlatformViewHost& host, IExprPlatformView& view,
                                               IPlatformDisplay& display,
                                               IPlatformDialogs& dialogs, IPromptService& prompt)
    : host_(host), view_(view), display_(display), dialogs_(dialogs), prompt_(prompt) {}

CExprPlatformPresenter::~CExprPlatformPresenter() = default;

// --- helpers -----------------------------------------------------------------

CCountedPtr<CChannel> CExprPlatformPresenter::FindChannel(std::string_view name) {
  // Stays empty when no platform is current, so callers need only test the result, not the
  // platform as well.
  CCountedPtr<CChannel> channel;
  if (CPlatform* platform = Platform()) platform->FindChannel(name, channel);
  return channel;
}

void CExprPlatformPresenter::Warn(const std::string& caption, const std::string& text) {
  prompt_.ShowMessage(caption, text, PromptIcon::Warning);
}

// Returns true once the user has been warned, and the caller must then stop. When both conditions
// hold, only the text for the opened experiment is shown.
bool CExprPlatformPresenter::RefuseInModeOrStarted(const char* caption, const char* mode_text,
                                                   const char* started_text) {
  // An opened experiment is tested before a started one.
  if (host_.GetExperimentMode() == 2) {
    Warn(caption, mode_text);
    return true;
  }
  if (host_.IsExperimentStarted()) {
    Warn(caption, started_text);
    return true;
  }
  return false;
}

// A missing platform or track manager counts as no stored tracks, so the commands that ask here
// then go ahead.
bool CExprPlatformPresenter::PlatformHasStoredTracks() {
  CPlatform* platform = Platform();
  CTrackManager* tracks = host_.GetTrackManager();
  return platform != nullptr && tracks != nullptr && tracks->PlatformHasTracks(*platform);
}

// Writes the platform's name into the current experiment and then into its table. Without a
// current experiment it does nothing, so the save commands can call it regardless, but only after
// the store succeeded: otherwise the experiment would name a platform that is not there.
void CExprPlatformPresenter::BindExperimentToPlatform() {
  CPlatform* platform = Platform();
  CExperimentInfo* experiment = host_.GetCurrentExperiment();
  CExperimentResultTable* table = host_.GetExperimentTable();
  if (platform == nullptr || experiment == nullptr || table == nullptr) return;
  experiment->SetPlatformName(platform->GetName());
  experiment->SavePlatformName(*table);
}

// Changes are kept in two places, the host's bits for the platform itself and the flags for its
// channels. Both must be cleared together, or the next AskSavePlatform would ask about changes
// already dealt with.
void CExprPlatformPresenter::ClearPlatformChanges() {
  host_.PlatformModifiedFlags() = 0;
  if (CPlatformChangeFlags* flags = host_.GetChangeFlags()) flags->Clear();
}

// The platform must already be current, since the answer concerns Platform(). The lock holds until
// a new platform or a save under another name lifts it, or the next load or opened experiment
// decides afresh.
void CExprPlatformPresenter::LockEditingIfTracksStored() {
  // Moving a region or ruler would no longer match the stored tracks.
  editing_locked_ = PlatformHasStoredTracks();
  display_.SetEditingLocked(editing_locked_);
}

void CExprPlatformPresenter::AddChannelBits(std::string_view channel_name, int bits) {
  if (CPlatformChangeFlags* flags = host_.GetChangeFlags()) flags->AddFlags(channel_name, bits);
}

// Either detector may be missing and is then skipped, so settings made before CreateDetectors
// reach nobody. Both get the same settings, although the preview itself runs only detector 0.
template <typename Call>
void CExprPlatformPresenter::ForEachDetector(Call call) {
  for (int i = 0; i < 2; ++i) {
    if (CSightrel* detector = host_.GetDetector(i)) call(*detector);
  }
}

// --- platform lifecycle ------------------------------------------------------

void CExprPlatformPresenter::AskSavePlatform() {
  CPlatform* platform = Platform();
  CPlatformManager* manager = host_.GetPlatformManager();
  if (!has_tree_ || platform == nullptr || manager == nullptr) return;
  CPlatformChangeFlags* flags = host_.GetChangeFlags();
  int& bits = host_.PlatformModifiedFlags();
  bool saved = true;
  // A platform that is not stored under its name is asked about even when no change is marked.
  if (!manager->HasPlatform(platform->GetName())) {
    if (prompt_.AskYesNo("平台", "是否保存平台" + platform->GetName() + "?")) {
      saved = manager->SaveNewPlatform(*platform);
    }
  } else if (bits != 0 || (flags != nullptr && flags->AnyChanged())) {
    // Changes of the channels alone count as changes of the platform.
    if (prompt_.AskYesNo("平台", "是否保存对平台" + platform->GetName() + "的修改?")) {
      // An empty set of flags stands in when the host keeps none, so that SavePlatform can still
      // store the platform's own changes.
      CPlatformChangeFlags none;
      saved = manager->SavePlatform(*platform, bits, flags != nullptr ? *flags : none);
    }
  }
  // A failed store keeps its bits; otherwise what was declined is dropped.
  if (saved) ClearPlatformChanges();
}

// The source and its timer go first, so that no later tick draws a frame of the platform being
// closed. Nothing is asked here: callers that want unsaved changes kept must call AskSavePlatform
// beforehand.
void CExprPlatformPresenter::ClosePlatform() {
  StopVideoSource();
  view_.DeleteTree();
  has_tree_ = false;
  host_.SetCurrentPlatform(nullptr);
  host_.DeleteDetectors();
  view_.ShowDefaultPage();
  display_.DeselectAll();
  // Cleared together with the selection; a name left over from this platform could otherwise match
  // a channel of the next one, and a change there would be marked on a channel nobody selected.
  display_channel_.clear();
  display_.ClearRulers();
  display_.ClearShapes();
  // The last frame of the closed platform's source must not stay on show.
  display_.ClearFrame();
}

// Call after SetCurrentPlatform and CreateDetectors, as it reads the one and writes to the other.
void CExprPlatformPresenter::ConfigureDetectors() {
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  ForEachDetector([&](CSightrel& d) {
    d.SetVideoSize(platform->VideoWidth, platform->VideoHeight);
    // Any value other than 0 and 1 leaves the detector with the mode it has.
    if (platform->Arithmetic == 0 || platform->Arithmetic == 1) d.SetMouseColorType(platform->Arithmetic);
    d.SetElectricBandWidth(platform->ElecBandWidthThresh);
    d.SetMouseSize(platform->MouseWidthMin, platform->MouseWidthMax, platform->MouseHeightMin,
                   platform->MouseHeightMax);
  });
}

void CExprPlatformPresenter::ConnectChannel(CChannel& channel) {
  const std::string name = channel.GetName();
  // Held for the whole method, since rect below is a plain pointer into this shape. It is null for
  // a missing or non-rectangular contour, and the channel is then added without one.
  const CCountedPtr<CRegionShape> contour = channel.GetShape();
  auto* rect = dynamic_cast<CRectRegionShape*>(contour.Get());
  if (rect != nullptr) {
    rect->Normalize();
    display_.AddShape(name, contour);
  }
  ForEachDetector([&](CSightrel& d) {
    // The channel is added first, because the contour, the thresholds and the background that
    // follow are all addressed to it by name.
    d.AddChannel(name);
    if (rect != nullptr) {
      // The detectors take edges, not sizes: a rectangle at left 100 with width 50 is passed as
      // 100 and 150.
      d.SetContour(name, rect->GetLeft(), rect->GetTop(), rect->GetLeft() + rect->GetWidth(),
                   rect->GetTop() + rect->GetHeight());
    }
  });
  if (const CCountedPtr<CRulerElement> ruler = channel.GetRuler()) display_.AddRuler(ruler);
  ForEachDetector([&](CSightrel& d) {
    d.SetBinaryMaxThresh(name, channel.HighThreshold);
    d.SetBinaryMinThresh(name, channel.LowThreshold);
  });
  const std::uint8_t* picture = nullptr;
  int size = 0;
  CPlatform* platform = Platform();
  // The stored background is handed over only under algorithm 1, and only if the channel has one.
  if (platform != nullptr && platform->Arithmetic == 1 && channel.GetBackgroundPicture(picture, size)) {
    ForEachDetector([&](CSightrel& d) {
      d.ResampleBackground(name, picture, static_cast<std::size_t>(size));
    });
  }
}

void CExprPlatformPresenter::BuildPlatformTree() {
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  platform_name_ = platform->GetName();
  view_.BuildTree(*platform);
  has_tree_ = true;
  display_.DeselectAll();
  display_channel_.clear();
  display_.ClearRulers();
  display_.ClearShapes();
  display_.SetFrameSize(platform->VideoWidth, platform->VideoHeight);
  // Goes through the fixed item names instead of the platform's own list: with only 通道1 and 通道4
  // present, the other fourteen lookups find nothing and are skipped.
  for (int n = 1; n <= kChannelItemCount; ++n) {
    if (CCountedPtr<CChannel> channel = FindChannel(ChannelItemName(n))) ConnectChannel(*channel);
  }
  if (platform->GetAnimalFieldCount() > 0 && host_.GetExperimentMode() == 1) {
    host_.AnimalFieldsChanged();
  }
  if (host_.IsExperimentStarted()) view_.LockChannelChecks();
  classifier_.Reset(*platform);
  // The source is opened after the channels are connected, because a source of another size may
  // clip contours and send them to the detectors, which must know the channels by then. If it
  // fails to open, the platform is still shown, only without a preview.
  if (platform->VideoSourceType == 1) {
    OpenVideoFileSource(platform->GetVideoFilePath());
  } else {
    OpenCameraSource(0, false);
  }
  view_.ShowRootPage();
}

void CExprPlatformPresenter::OnNewPlatform() {
  if (RefuseInModeOrStarted("新建平台", "打开实验时, 不能创建平台", "实验过程中, 不能创建新平台")) {
    return;
  }
  AskSavePlatform();
  const std::optional<std::string> name = dialogs_.AskNewPlatformName(false);
  // The name is asked for before anything is closed, so a cancelled dialog leaves the current
  // platform open.
  if (!name) return;
  ClosePlatform();
  auto platform = std::make_unique<CPlatform>();
  platform->SetName(*name);
  host_.SetCurrentPlatform(std::move(platform));
  // A new platform keeps the detectors' own defaults until its pages change
  // them.
  host_.CreateDetectors();
  BuildPlatformTree();
  // A lock set for the platform before must not carry over to one that has just been created.
  editing_locked_ = false;
  display_.SetEditingLocked(false);
  host_.AddModifiedFlags(0x08);
}

void CExprPlatformPresenter::OnLoadPlatform() {
  if (RefuseInModeOrStarted("加载平台", "打开实验时, 不能加载平台", "实验过程中, 不能加载平台")) {
    return;
  }
  AskSavePlatform();
  const std::optional<std::string> name = dialogs_.AskPlatformToLoad();
  if (!name) return;
  ClosePlatform();
  CPlatformManager* manager = host_.GetPlatformManager();
  std::unique_ptr<CPlatform> platform = manager != nullptr ? manager->LoadPlatform(*name) : nullptr;
  // A platform that cannot be read leaves none current, with the default
  // page shown.
  if (!platform) return;
  host_.SetCurrentPlatform(std::move(platform));
  host_.CreateDetectors();
  ConfigureDetectors();
  // Cleared before the source opens: a source of another size changes the
  // platform, and that change must be stored with it.
  ClearPlatformChanges();
  BuildPlatformTree();
  if (host_.GetExperimentMode() == 1) host_.FieldColumnsChanged(-1);
  BindExperimentToPlatform();
  host_.AddModifiedFlags(0x08);
  LockEditingIfTracksStored();
}

void CExprPlatformPresenter::OnSavePlatform() {
  CPlatform* platform = Platform();
  CPlatformManager* manager = host_.GetPlatformManager();
  if (platform == nullptr || manager == nullptr) return;
  CPlatformChangeFlags* flags = host_.GetChangeFlags();
  int& bits = host_.PlatformModifiedFlags();
  bool saved = false;
  const char* success_text = nullptr;
  // For a stored platform the bits and flags tell the manager what changed, and with none set
  // there is nothing to do. One that is not stored yet is offered for saving in any case.
  if (manager->HasPlatform(platform->GetName())) {
    if (bits == 0 && (flags == nullptr || !flags->AnyChanged())) return;
    if (!prompt_.AskYesNo(kSaveCaption, "是否保存对平台:" + platform->GetName() + "的修改?")) return;
    CPlatformChangeFlags none;
    saved = manager->SavePlatform(*platform, bits, flags != nullptr ? *flags : none);
    success_text = "平台更新成功";
  } else {
    if (!prompt_.AskYesNo(kSaveCaption, "是否保存平台:" + platform->GetName() + "?")) return;
    saved = manager->SaveNewPlatform(*platform);
    success_text = "平台保存成功";
  }
  // A failed store has been reported by the tables; the changes stay marked
  // and the experiment keeps the platform it had.
  if (!saved) return;
  prompt_.ShowMessage(kSaveCaption, success_text, PromptIcon::Information);
  ClearPlatformChanges();
  BindExperimentToPlatform();
}

void CExprPlatformPresenter::OnSavePlatformAs() {
  CPlatform* platform = Platform();
  CPlatformManager* manager = host_.GetPlatformManager();
  if (platform == nullptr || manager == nullptr) return;
  const std::optional<std::string> name = dialogs_.AskNewPlatformName(true);
  if (!name) return;
  const std::string old_name = platform->GetName();
  // SaveNewPlatform is given only the platform, so the new name has to be in it before the call
  // and is taken back if the store fails.
  platform->SetName(*name);
  if (!manager->SaveNewPlatform(*platform)) {
    // Not stored: the platform stays the one the experiment and its tracks
    // know.
    platform->SetName(old_name);
    return;
  }
  BindExperimentToPlatform();
  if (CTrackManager* tracks = host_.GetTrackManager()) tracks->UpdateChannelIds(*platform);
  platform_name_ = *name;
  view_.SetRootName(*name);
  view_.ShowRootPage();
  prompt_.ShowMessage(kSaveCaption, "平台保存成功", PromptIcon::Information);
  host_.PlatformModifiedFlags() = 0;
  // This is the way out of the editing lock: the warnings about stored tracks send the user to
  // this command.
  editing_locked_ = false;
  display_.SetEditingLocked(false);
}

void CExprPlatformPresenter::OnDeletePlatform() {
  if (RefuseInModeOrStarted(kDeleteCaption, "正在打开保存的实验, 此时不能删除平台",
                            "实验过程中, 不能删除平台")) {
    return;
  }
  CPlatform* platform = Platform();
  CPlatformManager* manager = host_.GetPlatformManager();
  if (platform == nullptr || manager == nullptr) return;
  const std::string name = platform->GetName();
  if (!prompt_.AskYesNo(kDeleteCaption, "是否从数据库中删除平台:" + name + "?")) return;
  if (!manager->HasPlatform(name)) return;
  if (PlatformHasStoredTracks() &&
      !prompt_.AskYesNo(kDeleteCaption,
                        "该平台下已经保存了实验记录,删除平台, 其对应的实验记录也将删除,"
                        "是否继续删除(删除前请备份数据库.mdb文件, 删除后请重启软件使其生效)? ")) {
    return;
  }
  // The platform is closed only once it is really deleted, so a failure leaves it open and usable.
  // ClosePlatform does not offer to save, which would only store it again.
  if (!manager->DeletePlatform(name)) return;
  ClosePlatform();
  prompt_.ShowMessage(kDeleteCaption, "删除平台成功", PromptIcon::Information);
}

void CExprPlatformPresenter::OnExperimentOpened() {
  // Detectors are made even when the experiment has no platform to show. The platform must already
  // be current when this is called, because it is not loaded here.
  host_.CreateDetectors();
  CPlatform* platform = Platform();
  if (platform == nullptr) {
    // The experiment's platform is no longer stored: nothing to show.
    StopVideoSource();
    view_.DeleteTree();
    has_tree_ = false;
    platform_name_.clear();
    view_.ShowDefaultPage();
    host_.FieldColumnsChanged(-1);
    return;
  }
  platform_name_ = platform->GetName();
  ConfigureDetectors();
  BuildPlatformTree();
  host_.FieldColumnsChanged(-1);
  LockEditingIfTracksStored();
}

// Locks the tree that is already on show; a tree built while an experiment runs gets the same lock
// in BuildPlatformTree.
void CExprPlatformPresenter::OnExperimentStarted() { view_.LockChannelChecks(); }

// --- animal fields -------------------------------------------------------------

void CExprPlatformPresenter::OnAddAnimalField() {
  if (RefuseInModeOrStarted("动物属性", "打开实验时, 不能添加动物属性", "实验过程中, 不能添加动物属性")) {
    return;
  }
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  // Tested before the dialog opens, so that nobody fills in a field that cannot be added.
  if (PlatformHasStoredTracks()) {
    Warn("添加动物属性", kFieldTracksText);
    return;
  }
  std::optional<AnimalFieldInput> input = dialogs_.AskAnimalField();
  if (!input) return;
  // Names must be unique because fields are looked up and removed by name alone.
  if (platform->HasAnimalField(input->name)) {
    Warn("添加动物属性", "不能为两个动物属性项取相同的名字");
    return;
  }
  // A text field has no unit.
  if (input->type != CAnimalField::kNumeric) input->unit.clear();
  platform->AddAnimalField(input->name, input->type, input->unit, input->remark);
  // A new field is added at the end, so the last index is the one just added.
  view_.AddAnimalFieldItem(*platform->GetAnimalFieldPtr(platform->GetAnimalFieldCount() - 1));
  host_.AnimalFieldsChanged();
  host_.FieldColumnsChanged(3);
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_FIELDS;
}

void CExprPlatformPresenter::OnDeleteAnimalField(const std::string& name) {
  if (RefuseInModeOrStarted("动物属性", "打开实验时, 不能删除动物属性", "实验过程中, 不能删除动物属性")) {
    return;
  }
  CPlatform* platform = Platform();
  // An unknown name is passed over without a message.
  if (platform == nullptr || !platform->HasAnimalField(name)) return;
  if (PlatformHasStoredTracks()) {
    Warn("删除动物属性", kFieldTracksText);
    return;
  }
  platform->RemoveAnimalField(name);
  view_.RemoveAnimalFieldItem(name);
  host_.AnimalFieldsChanged();
  host_.FieldColumnsChanged(3);
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_FIELDS;
}

// --- channels ------------------------------------------------------------------

bool CExprPlatformPresenter::OnChannelEnabled(const std::string& channel_name, bool checked) {
  CPlatform* platform = Platform();
  if (platform == nullptr) {
    // The box has already changed when this is called, so a refusal must set it back to the
    // opposite of checked. The result tells whether the new state stands.
    view_.SetChannelChecked(channel_name, !checked);
    return false;
  }
  if (PlatformHasStoredTracks()) {
    Warn("增加/删除通道", "该平台下已经保存了实验记录,不能增加/删除通道,\t请先执行平台另存为操作");
    view_.SetChannelChecked(channel_name, !checked);
    return false;
  }
  CCountedPtr<CChannel> existing = FindChannel(channel_name);
  if (checked) {
    // A channel that is already there counts as success and marks no change, so ticking it again
    // does not empty its settings.
    if (existing) return true;
    auto channel = MakeCounted<CChannel>(channel_name);
    platform->AddPlatformChannel(channel);
    ConnectChannel(*channel);
    view_.AddChannelPages(*channel, platform->Arithmetic);
    classifier_.AddChannelSlot(*platform, channel_name, frame_counter_);
  } else {
    if (!existing) return true;
    // The selection is dropped before the ruler and contour are removed, so that neither the
    // display nor display_channel_ goes on naming a channel that is gone.
    if (display_channel_ == channel_name) {
      display_.DeselectAll();
      display_channel_.clear();
    }
    display_.RemoveRuler(channel_name);
    existing->SetRuler(CCountedPtr<CRulerElement>());
    display_.RemoveShape(channel_name, CChannel::kContourTitle);
    view_.RemoveChannelPages(channel_name);
    ForEachDetector([&](CSightrel& d) { d.DeleteChannel(channel_name); });
    // The classifier's slots are removed by the channel's index in the platform, so the index must
    // be found before RemoveChannel below takes the channel out. With 通道1, 通道3 and 通道4 present,
    // unticking 通道3 removes slot 1.
    for (int i = 0; i < platform->GetChannelCount(); ++i) {
      std::string name;
      if (platform->GetChannelName(i, name) && name == channel_name) {
        classifier_.RemoveChannelSlot(i);
        break;
      }
    }
    platform->RemoveChannel(channel_name);
    display_.Repaint();
  }
  // The same bit marks an added and a removed channel; either way the platform then counts as
  // changed and is offered for saving.
  AddChannelBits(channel_name, CHANNEL_MOD_NEW);
  return true;
}

// Passes the channel's present rectangle to the detectors. It is called after each change of a
// contour, whether the user made it on the display or a smaller frame clipped it.
void CExprPlatformPresenter::UpdateChannelContour(CChannel& channel) {
  const CCountedPtr<CRegionShape> contour = channel.GetShape();
  auto* rect = dynamic_cast<CRectRegionShape*>(contour.Get());
  if (rect == nullptr) return;
  rect->Normalize();
  const std::string name = channel.GetName();
  ForEachDetector([&](CSightrel& d) {
    d.SetContour(name, rect->GetLeft(), rect->GetTop(), rect->GetLeft() + rect->GetWidth(),
                 rect->GetTop() + rect->GetHeight());
  });
}

// --- page messages -------------------------------------------------------------

bool CExprPlatformPresenter::OnVideoSourceSelected(int kind, int camera_index, const std::string& path) {
  CPlatform* platform = Platform();
  if (platform == nullptr) return false;
  // Only a source that opened is recorded as the platform's.
  if (kind == 0) {
    // A failure still ends the source that was running, because both openers stop it first; the
    // type and path recorded in the platform stay as they were.
    if (!OpenCameraSource(camera_index, true)) return false;
    platform->VideoSourceType = 0;
  } else {
    if (!OpenVideoFileSource(path)) return false;
    platform->VideoSourceType = 1;
    platform->SetVideoFilePath(path);
  }
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_VIDEO;
  return true;
}

void CExprPlatformPresenter::OnAlgorithmChanged(int algorithm) {
  CPlatform* platform = Platform();
  // Other values are turned away before anything is touched, so the detectors, the threshold pages
  // and the platform keep agreeing on the algorithm.
  if (platform == nullptr || (algorithm != 0 && algorithm != 1)) return;
  ForEachDetector([&](CSightrel& d) { d.SetMouseColorType(algorithm); });
  view_.SetThreshPagesAlgorithm(algorithm);
  platform->Arithmetic = algorithm;
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_DETECTION;
}

void CExprPlatformPresenter::OnFenceBandChanged(int band_width) {
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  platform->ElecBandWidthThresh = band_width;
  ForEachDetector([&](CSightrel& d) { d.SetElectricBandWidth(band_width); });
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_DETECTION;
}

void CExprPlatformPresenter::OnTargetSizeChanged(int width_min, int width_max, int height_min,
                                                 int height_max) {
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  platform->MouseWidthMin = width_min;
  platform->MouseWidthMax = width_max;
  platform->MouseHeightMin = height_min;
  platform->MouseHeightMax = height_max;
  ForEachDetector([&](CSightrel& d) { d.SetMouseSize(width_min, width_max, height_min, height_max); });
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_DETECTION;
}

void CExprPlatformPresenter::OnGreyThresholdChanged(const std::string& channel_name, int which,
                                                    int value) {
  CCountedPtr<CChannel> channel = FindChannel(channel_name);
  // which selects the threshold: 0 is the upper one, 1 the lower one.
  if (!channel || (which != 0 && which != 1)) return;
  if (which == 0) {
    channel->HighThreshold = value;
    ForEachDetector([&](CSightrel& d) { d.SetBinaryMaxThresh(channel_name, value); });
  } else {
    channel->LowThreshold = value;
    ForEachDetector([&](CSightrel& d) { d.SetBinaryMinThresh(channel_name, value); });
  }
  AddChannelBits(channel_name, CHANNEL_MOD_THRESHOLDS);
}

bool CExprPlatformPresenter::OnSampleBackground(const std::string& channel_name) {
  if (source_kind_ == kNoSource) return false;
  CCountedPtr<CChannel> channel = FindChannel(channel_name);
  if (!channel) return false;
  // True from here on means that sampling was tried; if no frame could be grabbed, the user has
  // been told and the old background stays.
  SampleBackground(*channel);
  return true;
}

void CExprPlatformPresenter::SampleBackground(CChannel& channel) {
  const int timer = source_kind_ == kCameraSource ? kCameraTimer : kFileTimer;
  // Read before the timer is stopped, since stopping overwrites it with -1. At the end the timer
  // starts again only if it had been running: a file playing every 40 ms goes on at 40, while one
  // paused on another page stays paused.
  const int period = timer_period_[static_cast<std::size_t>(timer)];
  StopSourceTimer(timer);
  unsigned char* grabbed = nullptr;
  if (source_kind_ == kCameraSource) {
    CCameraFrameSource* camera = host_.GetCamera();
    // Reset after a failed grab, so that a null pointer alone means failure below.
    if (camera == nullptr || !camera->Grab(&grabbed)) grabbed = nullptr;
  } else if (clip_) {
    char* pixels = nullptr;
    if (clip_->GrabFrame(&pixels)) grabbed = reinterpret_cast<unsigned char*>(pixels);
  }
  if (grabbed == nullptr) {
    // A black background would make every dark animal vanish: keep the old.
    prompt_.ShowMessage("背景采集", "未能采集到视频图像, 背景未更新", PromptIcon::Warning);
  } else {
    frame_ = grabbed;
    CFrameImageBuffer buffer(frame_width_, frame_height_);
    // The display, the detectors and the channel are all given this one copy, so the stored
    // background is the very picture the detectors work with.
    buffer.CopyFrom(grabbed, frame_width_, frame_height_);
    display_.DrawFrame(buffer.GetPixels(), frame_width_, frame_height_, 0);
    const std::string name = channel.GetName();
    ForEachDetector([&](CSightrel& d) {
      d.ResampleBackground(name, buffer.GetPixels(), buffer.GetByteCount());
    });
    channel.SetBackgroundPicture(buffer.GetPixels(), static_cast<int>(buffer.GetByteCount()));
    AddChannelBits(name, CHANNEL_MOD_BACKGROUND);
  }
  if (period >= 0) StartSourceTimer(timer, period);
}

void CExprPlatformPresenter::OnRulerLengthChanged(const std::string& channel_name, int length_mm) {
  CCountedPtr<CChannel> channel = FindChannel(channel_name);
  if (!channel) return;
  channel->CalibrationValue = length_mm;
  AddChannelBits(channel_name, CHANNEL_MOD_CALIBRATION);
}

void CExprPlatformPresenter::OnMobilityThresholdChanged(int value) {
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  platform->MobilityThreshold = value;
  // The classifier reads the thresholds from the platform, so the new value must be written there
  // first. The preview then uses it without a reset.
  classifier_.ReadThresholds(*platform);
  host_.StateThresholdsChanged();
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_STATES;
}

void CExprPlatformPresenter::OnAreaThresholdChanged(int value) {
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  platform->AreaMobilityThreshold = value;
  classifier_.ReadThresholds(*platform);
  host_.StateThresholdsChanged();
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_STATES;
}

void CExprPlatformPresenter::OnStateDurationChanged(int duration_ms) {
  CPlatform* platform = Platform();
  if (platform == nullptr) return;
  // The preview takes the new duration with its next reset or threshold
  // change.
  platform->StateContinuesThresh = duration_ms;
  host_.StateThresholdsChanged();
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_STATES;
}

// --- display messages ------------------------------------------------------------

void CExprPlatformPresenter::OnDisplayRulerChanged() {
  // The display does not say whose ruler was moved, so the channel selected last is taken.
  if (display_channel_.empty() || !FindChannel(display_channel_)) return;
  AddChannelBits(display_channel_, CHANNEL_MOD_RULER);
}

void CExprPlatformPresenter::OnShapeChanged(int role) {
  if (role != CRegionShape::kContourRole || display_channel_.empty()) return;
  CCountedPtr<CChannel> channel = FindChannel(display_channel_);
  if (!channel) return;
  CCountedPtr<CRegionShape> contour;
  if (display_.FindVideoContour(display_channel_, contour)) {
    if (auto* rect = dynamic_cast<CRectRegionShape*>(contour.Get())) {
      rect->Normalize();
      view_.ShowContour(display_channel_, rect->GetLeft(), rect->GetTop(), rect->GetWidth(),
                        rect->GetHeight());
    }
  }
  // The page above is filled from the display's contour, the detectors from the channel's own
  // shape; ConnectChannel gave the display that same shape.
  UpdateChannelContour(*channel);
  AddChannelBits(display_channel_, CHANNEL_MOD_RECT);
}

void CExprPlatformPresenter::OnEditRefused() {
  Warn("实验平台另存为", "该平台下已经保存了实验记录,标尺或图元不能移动,请先执行实验平台另存为操作");
}

void CExprPlatformPresenter::SelectChannelShape(const std::string& channel_name,
                                                const std::string& title) {
  display_.SelectShape(channel_name, title);
  CCountedPtr<CChannel> channel = FindChannel(channel_name);
  // Only the contour is a shape the display selects; another title leaves
  // its selection as it was.
  if (channel && title == CChannel::kContourTitle && channel->GetShape()) {
    display_channel_ = channel_name;
  }
}

void CExprPlatformPresenter::SelectChannelRuler(const std::string& channel_name) {
  display_.SelectRuler(channel_name);
  CCountedPtr<CChannel> channel = FindChannel(channel_name);
  // A channel without a ruler leaves display_channel_ as it was, so later changes are still marked
  // on the channel selected before.
  if (channel && channel->GetRuler()) display_channel_ = channel_name;
}

void CExprPlatformPresenter::DeselectAll() {
  display_.DeselectAll();
  display_channel_.clear();
}

// --- sources and timers ------------------------------------------------------------

bool CExprPlatformPresenter::IsTimerRunning(int id) const {
  return (id == 0 || id == 1) && timer_period_[static_cast<std::size_t>(id)] >= 0;
}

// -1 stands both for a stopped timer and for an unknown id.
int CExprPlatformPresenter::TimerPeriod(int id) const {
  return (id == 0 || id == 1) ? timer_period_[static_cast<std::size_t>(id)] : -1;
}

// The stored period also serves as the running mark, so it must not be negative. The id is used as
// an index without a check and must be 0 or 1.
void CExprPlatformPresenter::StartSourceTimer(int id, int period_ms) {
  timer_period_[static_cast<std::size_t>(id)] = period_ms;
  view_.StartTimer(id, period_ms);
}

void CExprPlatformPresenter::StopSourceTimer(int id) {
  // A timer that is not running is left alone, so callers need not know its state.
  if (timer_period_[static_cast<std::size_t>(id)] < 0) return;
  timer_period_[static_cast<std::size_t>(id)] = -1;
  view_.KillTimer(id);
}

int CExprPlatformPresenter::FilePeriodMs() const {
  // Written as a negated test so that a rate that is not a number also ends up here, along with
  // rates below 1.
  if (!(exact_frame_rate_ >= 1.0)) return 1000;
  // 25 frames a second give 40 ms and 29.97 give 33, the fraction being cut off. Rates above 1000
  // would be cut to 0, so at least 1 ms is kept.
  return std::max(1, static_cast<int>(1000.0 / exact_frame_rate_));
}

// May be called in any state, even with no source open. source_kind_ decides which timer and
// device are stopped, so it is reset only after that.
void CExprPlatformPresenter::StopVideoSource() {
  if (source_kind_ == kFileSource) {
    StopSourceTimer(kFileTimer);
    clip_.reset();
  } else if (source_kind_ == kCameraSource) {
    StopSourceTimer(kCameraTimer);
    if (CCameraFrameSource* camera = host_.GetCamera()) camera->Stop();
  }
  clip_.reset();
  // The pointer was handed out by the source and is given up along with it.
  frame_ = nullptr;
  source_kind_ = kNoSource;
  display_.Repaint();
}

void CExprPlatformPresenter::RefuseSource(const char* caption, const char* text) {
  // A refused source is not left running.
  StopVideoSource();
  // The message comes after the stop, so no frame of the refused source is played behind it.
  Warn(caption, text);
}

// Sets the size in every place that uses it: the members for drawing and detection, the platform
// for storing, the detectors and the display. It marks no change; that is up to
// AdoptSourceFrameSize.
void CExprPlatformPresenter::TakeSourceFrameSize(int width, int height) {
  frame_width_ = width;
  frame_height_ = height;
  if (CPlatform* platform = Platform()) {
    platform->VideoWidth = width;
    platform->VideoHeight = height;
  }
  ForEachDetector([&](CSightrel& d) { d.SetVideoSize(width, height); });
  display_.SetFrameSize(width, height);
}

// False means that the source was refused and has already been stopped, so the openers only have
// to return.
bool CExprPlatformPresenter::AdoptSourceFrameSize(int width, int height, const char* caption) {
  CPlatform* platform = Platform();
  // With an equal size, or with no platform, there is nothing to fit, to mark or to warn about.
  if (platform == nullptr || (width == platform->VideoWidth && height == platform->VideoHeight)) {
    TakeSourceFrameSize(width, height);
    return true;
  }
  // The stored tracks' points are in the platform's frame: another size
  // would take their coordinates' meaning away.
  if (PlatformHasStoredTracks()) {
    RefuseSource(kOpenVideoCaption, kResolutionText);
    return false;
  }
  std::string changed;
  for (int i = 0; i < platform->GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    if (!platform->GetChannel(i, channel) || !channel) continue;
    const SChannelFit fit = FitChannelToFrame(*channel, width, height);
    if (!fit.Changed()) continue;
    const std::string name = channel->GetName();
    if (fit.contour_changed) {
      AddChannelBits(name, CHANNEL_MOD_RECT);
      // A clipped contour has to reach the detectors and the channel's page as well, or they would
      // go on with the old rectangle.
      UpdateChannelContour(*channel);
      auto* rect = dynamic_cast<CRectRegionShape*>(channel->GetShape().Get());
      if (rect != nullptr) {
        view_.ShowContour(name, rect->GetLeft(), rect->GetTop(), rect->GetWidth(), rect->GetHeight());
      }
    }
    if (fit.ruler_changed) AddChannelBits(name, CHANNEL_MOD_RULER);
    changed += (changed.empty() ? "" : ", ") + name;
  }
  TakeSourceFrameSize(width, height);
  host_.PlatformModifiedFlags() |= PLATFORM_MOD_VIDEO;
  if (!changed.empty()) {
    Warn(caption, "平台的视频分辨率已改为" + std::to_string(width) + "x" + std::to_string(height) +
                      ", 以下通道的轮廓图或标尺超出画面, 已裁剪到画面之内, 请检查: " + changed);
  }
  return true;
}

void CExprPlatformPresenter::StartPreview(int frame_rate, double exact_rate) {
  frame_rate_ = frame_rate;
  exact_frame_rate_ = exact_rate;
  // The frame number and the classifier start afresh together, as they do when a file begins again
  // in OnTimer.
  frame_counter_ = 0;
  classifier_.SetFrameRate(frame_rate, exact_rate);
  if (CPlatform* platform = Platform()) classifier_.Reset(*platform);
  view_.ClearCharts();
}

bool CExprPlatformPresenter::OpenCameraSource(int camera_index, bool chosen) {
  StopVideoSource();
  CCameraFrameSource* camera = host_.GetCamera();
  if (camera == nullptr || !camera->Open(camera_index)) {
    // A machine without a camera would say so at every new platform.
    if (chosen || !camera_failure_told_) Warn("打开摄像机", "打开摄像机失败");
    camera_failure_told_ = true;
    return false;
  }
  // Set before the size is adopted: if the size is refused, StopVideoSource looks at source_kind_
  // to know that it must stop the camera.
  source_kind_ = kCameraSource;
  if (!AdoptSourceFrameSize(camera->GetWidth(), camera->GetHeight(), "打开摄像机")) return false;
  StartPreview(kCameraFrameRate, kCameraFrameRate);
  // The timer starts last, when the frame size and the classifier are ready for the first tick.
  StartSourceTimer(kCameraTimer, kCameraPeriodMs);
  return true;
}

bool CExprPlatformPresenter::OpenVideoFileSource(const std::string& path) {
  StopVideoSource();
  clip_ = std::make_unique<CClipora>(path.c_str(), true);
  // A rate of 0 would give the timer no period.
  if (!clip_->StratCapture() || clip_->GetFrameRate() < 1 || !(clip_->GetExactFrameRate() >= 1.0)) {
    clip_.reset();
    Warn(kOpenVideoCaption, "打开视频失败");
    return false;
  }
  source_kind_ = kFileSource;
  if (!AdoptSourceFrameSize(clip_->GetVideoWidth(), clip_->GetVideoHeight(), kOpenVideoCaption)) {
    return false;
  }
  // Windows count whole frames at the stored rate; the time they span and
  // the timer's period come from the file's exact rate.
  StartPreview(clip_->GetFrameRate(), clip_->GetExactFrameRate());
  // The file plays while this page is shown (see OnTabChanged).
  if (preview_on_) StartSourceTimer(kFileTimer, FilePeriodMs());
  return true;
}

void CExprPlatformPresenter::OnTabChanged(int page) {
  preview_on_ = page == kPlatformPage;
  // Leaving the page pauses a file, which later goes on from the same frame, as neither the clip
  // nor the counter is reset. A camera keeps its timer, and OnTimer merely skips detection.
  if (source_kind_ != kFileSource) return;
  if (preview_on_) {
    StartSourceTimer(kFileTimer, FilePeriodMs());
  } else {
    StopSourceTimer(kFileTimer);
  }
}

void CExprPlatformPresenter::AdvanceFrameCounter() {
  frame_counter_ = frame_counter_ >= kLastFrameNumber ? 0 : frame_counter_ + 1;
}

void CExprPlatformPresenter::OnTimer(int id) {
  if (id == kCameraTimer) {
    // A late tick is ignored when its source is no longer the open one.
    if (source_kind_ != kCameraSource) return;
    CCameraFrameSource* camera = host_.GetCamera();
    unsigned char* grabbed = nullptr;
    // Only a frame that has already come: a stalled camera must not hold the
    // UI thread.
    if (camera == nullptr || !camera->GrabLatest(&grabbed)) return;
    frame_ = grabbed;
    if (preview_on_) DetectAndClassifyFrame();
  } else if (id == kFileTimer) {
    if (source_kind_ != kFileSource || !clip_) return;
    char* pixels = nullptr;
    if (!clip_->GrabFrame(&pixels)) {
      // The end of the file: play it again from the start.
      frame_counter_ = 0;
      clip_->reStartCapture();
      if (CPlatform* platform = Platform()) classifier_.Reset(*platform);
      return;
    }
    frame_ = reinterpret_cast<unsigned char*>(pixels);
    DetectAndClassifyFrame();
  } else {
    return;
  }
  // Drawn after detection, because the state labels are written into the pixels of frame_ itself.
  display_.DrawFrame(frame_, frame_width_, frame_height_, 0);
  AdvanceFrameCounter();
}

void CExprPlatformPresenter::DetectAndClassifyFrame() {
  CSightrel* detector = host_.GetDetector(0);
  CPlatform* platform = Platform();
  if (detector == nullptr || platform == nullptr || frame_ == nullptr) return;
  SR_MouseTarget targets[kTargetCapacity] = {};
  const int count = detector->Sightrel(frame_, frame_width_, frame_height_, targets, kTargetCapacity);
  // The count is limited to the array's capacity in case more targets are reported than it can
  // hold; with 0 the loop is skipped.
  for (int i = 0; i < std::min(count, kTargetCapacity); ++i) {
    const SR_MouseTarget& target = targets[i];
    const int state = classifier_.Classify(*platform, frame_counter_, target.x, target.y,
                                           target.area_change);
    // Only states 1 and 2 get a label; all others leave the frame unmarked.
    const char* label = state == 1 ? "Immobility" : state == 2 ? "Freezing" : nullptr;
    if (label != nullptr) {
      // The text is set 5 pixels right of and below the target: one at (100, 80) is labelled at
      // (105, 85). All targets were found before the first label is drawn, so no label can disturb
      // the detection in this frame.
      GlyphonDrawTextInFrame(frame_, frame_width_, frame_height_, label, target.x + 5,
                             target.y + 5, 2, 15.0f, 0.1f, 15.0f);
    }
    int value = 0;
    // Asked right after each Classify, so that an output is fetched before the next target is
    // classified. A chart gets a point only when its output reports a value.
    if (classifier_.GetDistanceOutput(value)) view_.AddDistanceValue(value);
    if (classifier_.GetAreaOutput(value)) view_.AddAreaValue(value);
  }
}
