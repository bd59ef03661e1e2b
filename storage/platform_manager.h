#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/platform_change_flags.h"
#include "storage/animal_field_table.h"
#include "storage/channel_store.h"
#include "storage/platform_setting_table.h"

class CPlatform;

// Loads, stores and deletes whole platforms across their four tables (the
// settings row, the channel rows, the ruler rows and the animal field rows)
// and keeps the names of all stored platforms.
//
// Every save is one transaction: it is stored whole or not at all, and
// returns false when any write failed (the tables have reported their
// texts). The channels of a failed save keep the ChannelIDs they had.
class CPlatformManager {
 public:
  explicit CPlatformManager(CAdoConnection& connection);

  bool HasPlatform(std::string_view name) const;
  const std::vector<std::string>& GetPlatformNames() const { return names_; }

  // The stored platform with its channels, rulers and animal fields; null
  // when no settings row has the name.
  std::unique_ptr<CPlatform> LoadPlatform(std::string_view name);

  // Stores a platform whose name is not stored yet: its settings row, each
  // channel with its ruler, each animal field; then its name joins the list.
  // Rows a deleted platform of the same name left behind are dropped first,
  // so the new platform never inherits them. False for a name already
  // stored.
  bool SaveNewPlatform(CPlatform& platform);
  // Stores the changed parts of a stored platform: the settings groups of
  // bits & 0x1a, all animal fields for 0x20, each channel's changed parts by
  // its change bits; the rows of channels removed from it (marked in the
  // change flags) go.
  bool SavePlatform(CPlatform& platform, int platform_bits, const CPlatformChangeFlags& flags);
  // Adds one row per animal field of the platform, in order.
  bool SaveAnimalFields(const CPlatform& platform);
  // Deletes the settings row and removes the name from the list.
  bool DeletePlatform(std::string_view name);

  // The rule every caller applies to the current platform: a platform whose
  // name is not stored is saved whole; otherwise, when platform bits or
  // channel bits are set, its changed parts. Both sets of bits are cleared
  // only when that succeeded, so a failed save is tried again later.
  bool SaveCurrentPlatform(CPlatform& platform, int& platform_bits, CPlatformChangeFlags& flags);

  CPlatformSettingTable& GetSettingTable() { return settings_; }
  CAnimalFieldTable& GetFieldTable() { return fields_; }
  CChannelStore& GetChannelStore() { return channels_; }

 private:
  CAdoConnection& connection_;
  CPlatformSettingTable settings_;
  CAnimalFieldTable fields_;
  CChannelStore channels_;
  std::vector<std::string> names_;
};
