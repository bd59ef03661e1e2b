#pragma once

#include <string>
#include <vector>

// Pairs the platform's channels with the tracks waiting to be tested before
// a test starts on every channel at once: channel i gets the i-th track of a
// list the operator may reorder. The track selected in the view comes
// first, then every other track not stored yet, in the track manager's
// order.
class CStartAllPairing {
 public:
  static constexpr const char* kCaption = "所有通道同时开始";
  static constexpr const char* kTooFewTracksText =
      "当前待测轨迹数目小于总通道数目 请执行添加新轨迹操作";

  // An empty kept name adds no entry (a track without a name cannot be
  // started).
  CStartAllPairing(std::vector<std::string> channels, const std::string& kept_track,
                   const std::vector<std::string>& unsaved_tracks);

  const std::vector<std::string>& Channels() const { return channels_; }
  const std::vector<std::string>& Tracks() const { return tracks_; }

  // Moves the track at `selected` one place up or down; returns where it is
  // now. Nothing moves for no selection (-1), the first entry (up) or the
  // last one (down).
  int MoveUp(int selected);
  int MoveDown(int selected);

  // The first n tracks in list order for the n channels; false (result
  // empty) when fewer tracks than channels wait.
  bool Accept(std::vector<std::string>& result) const;

 private:
  std::vector<std::string> channels_;
  std::vector<std::string> tracks_;
};
