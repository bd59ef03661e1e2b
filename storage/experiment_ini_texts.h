#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/animal_group_set.h"

// The two INI texts an experiment's "ExperimentResult" row keeps as bytes:
// the animal text (column "AnimalInfo") and the track list text (column
// "TrackRecordResult"). They are built and parsed in memory; the layout is
// that of the INI files they once were:
//
//   [AnimalGroup] GroupNum=n
//   [Group<i>]    GroupName, AnimalNumber, GroupFieldNum=m (only when m > 0),
//                 GroupField<j> for j < m
//   [EditAnimal]  EditAnimalNumber=k (section only when k > 0)
//   [Animal<i>]   AnimalName, AnimalFieldNum=p, AnimalField<j> for j < p
//
//   [TrackRecord] Number=n, Key<i> = the i-th TrackRecordID
//
// Sections and keys are numbered from 0. Groups are written by list
// position, so a group read back from [Group<i>] gets the index i.

// The animal text of the groups; empty when there are none (or no set).
std::string BuildAnimalInfoText(const CAnimalGroupSet* groups);

// A new group set read from an animal text; null when the text holds no
// group (GroupNum of 0 or less), so the caller keeps the model it has.
// Sections past the twentieth group are refused (a group index is 0 to 19);
// edited animals whose names match no animal are skipped.
std::unique_ptr<CAnimalGroupSet> ParseAnimalInfoText(std::string_view text);
// The same; `damaged` tells whether the text holds what a stored text never
// does (no group, a group that is missing, unnamed, refused or past index
// 19). What could be read is still given.
std::unique_ptr<CAnimalGroupSet> ParseAnimalInfoText(std::string_view text, bool& damaged);

// The track list text of the stored ids, in order; empty when there are none.
std::string BuildTrackIdListText(const std::vector<int>& track_ids);

// The ids a track list text holds, in order (a missing key reads 0).
std::vector<int> ParseTrackIdListText(std::string_view text);
// The same; `damaged` tells whether the text lists no id or fewer keys than
// its Number. The ids that could be read are still given.
std::vector<int> ParseTrackIdListText(std::string_view text, bool& damaged);
