#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_ptr.h"
#include "model/animal_field.h"
#include "model/channel.h"

// One arena set-up: the video source and its frame size, the detection
// settings, the state thresholds, the channels the picture is divided into
// (one animal each) and the animal fields recorded per animal. The int
// fields are the "PlatformSetting" columns of the same names and are read
// and written directly. The platform owns its animal fields and holds one
// counted reference to each channel. Names compare byte for byte, letter
// case included. UI thread only.
class CPlatform {
 public:
  // An unnamed platform with the defaults below, no channels, no fields.
  CPlatform() = default;
  CPlatform(const CPlatform&) = delete;
  CPlatform& operator=(const CPlatform&) = delete;

  const std::string& GetName() const { return PlatformName; }
  void SetName(std::string name) { PlatformName = std::move(name); }
  const std::string& GetVideoFilePath() const { return VideoFilePath; }
  void SetVideoFilePath(std::string path) { VideoFilePath = std::move(path); }

  // Channels, in the order they were added.
  int GetChannelCount() const { return static_cast<int>(channels_.size()); }
  void AddPlatformChannel(const CCountedPtr<CChannel>& channel);
  // False, `channel` untouched, when index is outside 0 to count - 1.
  bool GetChannel(int index, CCountedPtr<CChannel>& channel) const;
  // False, `name` untouched, when index is outside 0 to count - 1.
  bool GetChannelName(int index, std::string& name) const;
  // The first channel with that name; false when there is none.
  bool FindChannel(std::string_view name, CCountedPtr<CChannel>& channel) const;
  // The name of the last channel whose ChannelID is `id`; empty when none
  // has it. An id below 0 (a channel not stored) never matches.
  std::string ChannelNameById(int id) const;
  // The ChannelID of the last channel with that name; -1 when no channel
  // has it (or it is not stored yet).
  int ChannelIdByName(std::string_view name) const;
  // Removes the first channel with that name: its shapes and buffers are
  // released first, so other holders keep the object without them. False
  // when no channel has the name.
  bool RemoveChannel(std::string_view name);

  // Animal fields, in the order they were added.
  int GetAnimalFieldCount() const { return static_cast<int>(fields_.size()); }
  void AddAnimalField(std::string name, int type, std::string unit, std::string description);
  // Takes ownership; a null field is ignored.
  void AddAnimalFieldPtr(std::unique_ptr<CAnimalField> field);
  // Copies of the field's values; false, outputs untouched, outside 0 to
  // count - 1.
  bool GetAnimalField(int index, std::string& name, int& type, std::string& unit,
                      std::string& description) const;
  // The field itself; null outside 0 to count - 1.
  const CAnimalField* GetAnimalFieldPtr(int index) const;
  bool HasAnimalField(std::string_view name) const;
  // Removes (and deletes) the first field with that name, if any.
  void RemoveAnimalField(std::string_view name);

  std::string PlatformName;
  int VideoWidth = 640;              // pixels
  int VideoHeight = 480;             // pixels
  int VideoSourceType = 0;           // 0 camera, 1 video file
  std::string VideoFilePath;         // the video file when VideoSourceType is 1
  int Arithmetic = 0;                // 0 uniform background, 1 non-uniform
  int MobilityThreshold = 25;        // pixels per second
  int AreaMobilityThreshold = 10;    // percent per second
  int MouseWidthMin = 20;            // pixels
  int MouseWidthMax = 400;           // pixels
  int MouseHeightMin = 20;           // pixels
  int MouseHeightMax = 400;          // pixels
  int ElecBandWidthThresh = 2;       // band width of the grid-floor filter
  int StateContinuesThresh = 1000;   // minimum state duration, milliseconds

 private:
  std::vector<CCountedPtr<CChannel>> channels_;
  std::vector<std::unique_ptr<CAnimalField>> fields_;
};
