#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class CAnimalGroupSet;

// A track name has the form "<group>-动物 <animal>-<trial>". It is read from
// its end, since a group name may itself contain "动物" or "-": the trial is
// the text after the last "-", the animal number the text between the last
// "-动物" before it and that "-", the group everything before.
struct ParsedTrackName {
  std::string group;     // empty when the name has no "-动物"
  std::int64_t animal = 0;
  std::int64_t trial = 0;
  bool regular = false;  // both numbers present and nothing but digits
};

ParsedTrackName ParseTrackName(std::string_view name);

// The sort key of a track: group index (-1 for an unknown group), animal
// number, trial number. Regular names equal in all three are one track, even
// when their texts differ ("A-动物 03-1" and "A-动物 3-1"); a name of any other
// form keeps its whole text as the last part of its key, so such names never
// collide with each other and order consistently after the regular names
// with the same numbers.
struct TrackNameKey {
  int group_index = -1;
  // The group text of a name whose group is unknown: such names still order
  // before every known group, but tracks of two unknown groups never
  // collide.
  std::string unknown_group;
  std::int64_t animal = 0;
  std::int64_t trial = 0;
  std::string irregular_text;

  auto operator<=>(const TrackNameKey&) const = default;
  bool operator==(const TrackNameKey&) const = default;
};

// Group indexes come from `groups` (null: every group unknown).
TrackNameKey MakeTrackNameKey(std::string_view name, const CAnimalGroupSet* groups);

// True when name a orders before name b.
bool CompareTrackNames(std::string_view a, std::string_view b, const CAnimalGroupSet* groups);
