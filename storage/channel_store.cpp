#include "storage/channel_store.h"

#include <algorithm>
#include <vector>

#include "model/channel.h"
#include "model/platform.h"
#include "model/platform_change_flags.h"
#include "storage/stored_row_check.h"

CChannelStore::CChannelStore(CAdoConnection& connection)
    : sink_(connection.Sink()), channels_(connection), rulers_(connection) {}

bool CChannelStore::SaveNewChannel(const CPlatform& platform, CChannel& channel) {
  int channel_id = -1;
  if (!channels_.SaveChannel(platform, channel, channel_id)) return false;
  return rulers_.AddRuler(channel);
}

bool CChannelStore::UpdateChannel(const CPlatform& platform, CChannel& channel, int bits) {
  if (bits & CHANNEL_MOD_NEW) return SaveNewChannel(platform, channel);
  const int row_bits =
      bits & (CHANNEL_MOD_RECT | CHANNEL_MOD_CALIBRATION | CHANNEL_MOD_THRESHOLDS |
              CHANNEL_MOD_BACKGROUND);
  if (row_bits != 0 && !channels_.UpdateChannel(platform, channel, row_bits)) return false;
  if (bits & CHANNEL_MOD_RULER) {
    bool missing = false;
    if (!rulers_.UpdateRuler(channel, &missing)) {
      // A channel stored without its ruler row gets one now.
      if (!missing || !rulers_.AddRuler(channel)) return false;
    }
  }
  return true;
}

bool CChannelStore::LoadChannels(CPlatform& platform) {
  bool ok = true;
  const std::vector<int> ids = channels_.GetChannelIds(platform.GetName(), &ok);
  for (const int id : ids) {
    std::string damage;
    CCountedPtr<CChannel> channel = channels_.ReadChannel(platform, id, &damage);
    if (!channel) {
      ok = false;
      continue;
    }
    platform.AddPlatformChannel(channel);
    // A channel without a usable ruler row keeps its default ruler.
    bool ruler_damaged = false;
    rulers_.ReadRuler(*channel, &ruler_damaged);
    if (ruler_damaged) {
      if (!damage.empty()) damage += ", ";
      damage += CRulerTable::kReadRulerFailedText;
    }
    // Damaged rows are told once, here, where the platform opens; what was
    // damaged is not used and the rest of the platform opens.
    if (!damage.empty()) {
      sink_.Report(
          ChannelDamagedText(platform.GetName(), StoredRowLabel(&channel->ChannelName, id), damage));
    }
  }
  return ok;
}

bool CChannelStore::DeleteChannelRows(int channel_id) {
  return channels_.DeleteChannel(channel_id) && rulers_.DeleteRulers(channel_id);
}

bool CChannelStore::DeleteRemovedChannels(const CPlatform& platform,
                                          const CPlatformChangeFlags& flags) {
  bool ok = true;
  std::vector<int> kept;
  for (int i = 0; i < platform.GetChannelCount(); ++i) {
    CCountedPtr<CChannel> channel;
    if (platform.GetChannel(i, channel) && channel) kept.push_back(channel->ChannelID);
  }
  const std::vector<int> stored = channels_.GetChannelIds(platform.GetName(), &ok);
  if (!ok) return false;
  // These run inside the caller's transaction, and stop at the first
  // failure: an error such as a full disk may have rolled that transaction
  // back already, and every later statement would then be stored alone.
  for (const int id : stored) {
    if (std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
    // Only a channel the user removed goes; one that merely failed to load
    // keeps its rows.
    CCountedPtr<CChannel> gone = channels_.ReadChannel(platform, id);
    if (!gone) return false;
    if (flags.GetFlags(gone->ChannelName) == 0) continue;
    if (!DeleteChannelRows(id)) return false;
  }
  return true;
}

bool CChannelStore::DeletePlatformChannels(std::string_view platform_name) {
  bool ok = true;
  const std::vector<int> stored = channels_.GetChannelIds(platform_name, &ok);
  if (!ok) return false;
  for (const int id : stored) {
    if (!DeleteChannelRows(id)) return false;  // see DeleteRemovedChannels
  }
  return true;
}
