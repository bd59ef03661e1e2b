#pragma once

#include <string_view>

#include "storage/platform_channel_table.h"
#include "storage/ruler_table.h"

class CChannel;
class CPlatform;
class CPlatformChangeFlags;

// The channels of the platforms with their rulers: a channel row in
// "PlatformChannel" and a ruler row in "Ruler" under the same ChannelID.
// Every operation returns false when any of its writes failed (each table
// has reported its own text); the platform manager runs them inside its
// transaction.
class CChannelStore {
 public:
  explicit CChannelStore(CAdoConnection& connection);

  // The channel row (the channel gets its new ChannelID), then its ruler row.
  bool SaveNewChannel(const CPlatform& platform, CChannel& channel);
  // 0x2000 saves the channel as new and nothing else; otherwise the channel
  // row's changed columns (0x2, 0x200, 0x400, 0x800), then the ruler row
  // (0x80), which is added when the channel has none yet.
  bool UpdateChannel(const CPlatform& platform, CChannel& channel, int bits);
  // Appends every stored channel of the platform, in table order, each with
  // its ruler. A channel that cannot be read is skipped and the result is
  // false. A channel row or ruler row holding what the program never writes
  // is told once with ChannelDamagedText; the damaged part is not used (see
  // ReadChannel, ReadRuler) and the channel opens with the rest.
  bool LoadChannels(CPlatform& platform);

  // Deletes the rows of the platform's stored channels that are no longer in
  // its channel list and whose names carry change bits (the platform view
  // marks a channel it removes), with their ruler rows.
  bool DeleteRemovedChannels(const CPlatform& platform, const CPlatformChangeFlags& flags);
  // Deletes every channel row of that platform name with its ruler rows.
  bool DeletePlatformChannels(std::string_view platform_name);

  CPlatformChannelTable& GetChannelTable() { return channels_; }
  CRulerTable& GetRulerTable() { return rulers_; }

 private:
  bool DeleteChannelRows(int channel_id);

  IErrorSink& sink_;
  CPlatformChannelTable channels_;
  CRulerTable rulers_;
};
