/*
 * Keeps an ordered list of track names whose first entries are matched by index to the channels.
 * Reordering swaps neighbours, and Accept copies out as many names as there are channels.
 */
#include "tracking/start_all_pairing.h"

#include <utility>

CStartAllPairing::CStartAllPairing(std::vector<std::string> channels, const std::string& kept_track,
                                   const std::vector<std::string>& unsaved_tracks)
    : channels_(std::move(channels)) {
  if (!kept_track.empty()) tracks_.push_back(kept_track);
  for (const std::string& name : unsaved_tracks) {
    // The kept track is usually among the unsaved ones too; skipping it here stops one track from
    // going to two channels.
    if (name != kept_track) tracks_.push_back(name);
  }
}

int CStartAllPairing::MoveUp(int selected) {
  if (selected <= 0 || selected >= static_cast<int>(tracks_.size())) return selected;
  std::swap(tracks_[selected - 1], tracks_[selected]);
  return selected - 1;
}

int CStartAllPairing::MoveDown(int selected) {
  if (selected < 0 || selected + 1 >= static_cast<int>(tracks_.size())) return selected;
  std::swap(tracks_[selected], tracks_[selected + 1]);
  return selected + 1;
}

bool CStartAllPairing::Accept(std::vector<std::string>& result) const {
  result.clear();
  if (tracks_.size() < channels_.size()) return false;
  result.assign(tracks_.begin(), tracks_.begin() + static_cast<long>(channels_.size()));
  return true;
}
