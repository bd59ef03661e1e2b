#pragma once

#include <vector>

class CAnimalGroupSet;

// What opening an experiment needs of the keeper of its tracks (the track
// manager, which lives above the tables): the stored tracks of those ids
// read back, bound to the current platform and ordered by the groups given.
class ITrackLoader {
 public:
  virtual ~ITrackLoader() = default;
  virtual bool LoadTracks(const std::vector<int>& track_record_ids,
                          const CAnimalGroupSet* groups) = 0;
};
