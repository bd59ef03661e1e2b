#include "storage/platform_manager.h"

#include <algorithm>
#include <utility>

#include "model/channel.h"
#include "model/platform.h"
#include "storage/sql_statement.h"

namespace {

// Remembers the ChannelIDs of a platform's channels, so that a save that is
// rolled back can give the channels back the ids they had.
class CChannelIdSnapshot {
 public:
  explicit CChannelIdSnapshot(const CPlatform& platform) {
    for (int i = 0; i < platform.GetChannelCount(); ++i) {
      CCountedPtr<CChannel> channel;
      // Holding a counted reference keeps the channel alive until Restore, even if the platform
      // lets go of it.
      if (platform.GetChannel(i, channel) && channel) ids_.emplace_back(channel, channel->ChannelID);
    }
  }
  void Restore() {
    for (auto& [channel, id] : ids_) channel->ChannelID = id;
  }

 private:
  std::vector<std::pair<CCountedPtr<CChannel>, int>> ids_;
};

}  // namespace

// names_ is filled through settings_, so settings_ must stay declared before it in the class:
// members are initialised in declaration order.
CPlatformManager::CPlatformManager(CAdoConnection& connection)
    : connection_(connection),
      settings_(connection),
      fields_(connection),
      channels_(connection),
      names_(settings_.CopyNameList()) {}

bool CPlatformManager::HasPlatform(std::string_view name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

std::unique_ptr<CPlatform> CPlatformManager::LoadPlatform(std::string_view name) {
  std::unique_ptr<CPlatform> platform = settings_.ReadPlatform(name);
  if (!platform) return nullptr;
  channels_.LoadChannels(*platform);
  for (const std::string& field_name : fields_.GetFieldNames(name)) {
    std::unique_ptr<CAnimalField> field;
    // A field that cannot be read is left out, and the platform is still returned with the others.
    if (fields_.ReadField(name, field_name, field) && field) {
      platform->AddAnimalFieldPtr(std::move(field));
    }
  }
  return platform;
}

bool CPlatformManager::SaveAnimalFields(const CPlatform& platform) {
  for (int i = 0; i < platform.GetAnimalFieldCount(); ++i) {
    const CAnimalField* field = platform.GetAnimalFieldPtr(i);
    if (field == nullptr || !fields_.SaveField(platform.GetName(), *field)) return false;
  }
  return true;
}

bool CPlatformManager::SaveNewPlatform(CPlatform& platform) {
  const std::string name = platform.GetName();
  if (HasPlatform(name)) return false;
  CChannelIdSnapshot ids(platform);
  CSqlTransaction transaction(connection_);
  bool ok = transaction.Ok();
  ok = ok && channels_.DeletePlatformChannels(name) && fields_.ClearFields(name);
  ok = ok && settings_.AddPlatform(platform);
  for (int i = 0; ok && i < platform.GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    if (platform.GetChannel(i, channel) && channel) {
      ok = channels_.SaveNewChannel(platform, *channel);
    }
  }
  ok = ok && SaveAnimalFields(platform);
  // Commit is tried only when all writes succeeded, and a failed commit is handled like a failed
  // write. The ids go back because the rows they were given for no longer exist.
  if (!ok || !transaction.Commit()) {
    transaction.Rollback();
    ids.Restore();
    return false;
  }
  // Added only after the commit. After a failed save HasPlatform still says no, and the next
  // attempt stores the whole platform again.
  names_.push_back(name);
  return true;
}

bool CPlatformManager::SavePlatform(CPlatform& platform, int platform_bits,
                                    const CPlatformChangeFlags& flags) {
  CChannelIdSnapshot ids(platform);
  CSqlTransaction transaction(connection_);
  bool ok = transaction.Ok();
  // Leaves out the field bit, which is handled separately: bits 0x22 give 0x2 for the settings
  // row, and 0x20 leads to the field rewrite below.
  const int setting_bits = platform_bits & (PLATFORM_MOD_VIDEO | PLATFORM_MOD_DETECTION |
                                            PLATFORM_MOD_STATES);
  if (ok && setting_bits != 0) ok = settings_.UpdatePlatform(platform, setting_bits);
  if (ok && (platform_bits & PLATFORM_MOD_FIELDS)) {
    // Fields have no change bits of their own, so all rows are cleared and written again, which
    // also drops those of removed fields.
    ok = fields_.ClearFields(platform.GetName()) && SaveAnimalFields(platform);
  }
  if (ok && flags.AnyChanged()) {
    for (int i = 0; ok && i < platform.GetChannelCount(); ++i) {
      CCountedPtr<CChannel> channel;
      if (!platform.GetChannel(i, channel) || !channel) continue;
      const int bits = flags.GetFlags(channel->ChannelName);
      // A channel without an entry has bits 0 and is not touched.
      if (bits > 0) ok = channels_.UpdateChannel(platform, *channel, bits);
    }
    // Reached only when some entry has a non-zero bit, so a removal with no other channel change
    // must leave its mark in the flags.
    ok = ok && channels_.DeleteRemovedChannels(platform, flags);
  }
  if (!ok || !transaction.Commit()) {
    transaction.Rollback();
    ids.Restore();
    return false;
  }
  return true;
}

bool CPlatformManager::DeletePlatform(std::string_view name) {
  // The name stays in the list when the delete fails, so the list still matches the table.
  if (!settings_.DeletePlatform(name)) return false;
  auto it = std::find(names_.begin(), names_.end(), name);
  if (it != names_.end()) names_.erase(it);
  return true;
}

bool CPlatformManager::SaveCurrentPlatform(CPlatform& platform, int& platform_bits,
                                           CPlatformChangeFlags& flags) {
  // With a stored name and no bits set nothing is written, and the result is true.
  bool ok = true;
  if (!HasPlatform(platform.GetName())) {
    ok = SaveNewPlatform(platform);
  } else if (platform_bits != 0 || flags.AnyChanged()) {
    ok = SavePlatform(platform, platform_bits, flags);
  }
  if (ok) {
    platform_bits = 0;
    flags.Clear();
  }
  return ok;
}
