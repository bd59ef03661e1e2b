#include "storage/platform_channel_table.h"

#include <sqlite3.h>

#include <climits>

#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

namespace {

struct StoredRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The contour's corners as stored: normalised, right = left + width and
// bottom = top + height. A channel without a contour stores zeros.
StoredRect NormalisedContour(const CChannel& channel) {
  StoredRect rect;
  const CCountedPtr<CRegionShape> shape = channel.GetShape();
  // The cast gives null both for a channel without a shape and for a shape that is not a
  // rectangle; both are stored as zeros.
  auto* box = dynamic_cast<CRectRegionShape*>(shape.Get());
  if (box == nullptr) return rect;
  // This changes the channel's own shape, which the counted pointer shares, even though the
  // channel is passed as const. Afterwards a left of 10 and a width of 50 are stored as left 10
  // and right 60.
  box->Normalize();
  rect.left = box->GetLeft();
  rect.top = box->GetTop();
  rect.right = box->GetLeft() + box->GetWidth();
  rect.bottom = box->GetTop() + box->GetHeight();
  return rect;
}

bool StoresPicture(const CPlatform& platform) { return platform.Arithmetic == 1; }

}  // namespace

CPlatformChannelTable::CPlatformChannelTable(CAdoConnection& connection)
    : CTableAccess(connection, kTableName) {}

bool CPlatformChannelTable::SaveChannel(const CPlatform& platform, CChannel& channel,
                                        int& channel_id) {
  if (!OpenTable()) return false;
  const StoredRect rect = NormalisedContour(channel);
  CSqlStatement insert(
      connection_,
      R"(INSERT INTO "PlatformChannel" ("PlatformName", "ChannelName", "HighThreshold",)"
      R"( "LowThreshold", "BackGroundPicture", "CalibrationValue", "Left", "Top", "Right",)"
      R"( "Bottom") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10))");
  insert.BindText(1, platform.GetName());
  insert.BindText(2, channel.ChannelName);
  insert.BindInt(3, channel.HighThreshold);
  insert.BindInt(4, channel.LowThreshold);
  const std::uint8_t* picture = nullptr;
  int picture_size = 0;
  // StoresPicture is asked first, so a picture held in memory is not written for a platform that
  // does not use one. Such a row, like one with an empty picture, gets NULL.
  if (StoresPicture(platform) && channel.GetBackgroundPicture(picture, picture_size) &&
      picture != nullptr && picture_size > 0) {
    insert.BindBlob(5, picture, static_cast<size_t>(picture_size));
  } else {
    insert.BindNull(5);
  }
  insert.BindInt(6, channel.CalibrationValue);
  insert.BindInt(7, rect.left);
  insert.BindInt(8, rect.top);
  insert.BindInt(9, rect.right);
  insert.BindInt(10, rect.bottom);
  if (!insert.Run()) {
    Report("保存通道信息异常");
    return false;
  }
  // SQLite keeps the last row id per connection, so it has to be read before anything else is
  // inserted on this one. The channel keeps the id even if the caller rolls back later;
  // CPlatformManager restores the old ids in that case.
  channel_id = static_cast<int>(sqlite3_last_insert_rowid(connection_.Handle()));
  channel.ChannelID = channel_id;
  return true;
}

bool CPlatformChannelTable::UpdateChannel(const CPlatform& platform, CChannel& channel,
                                          int bits) {
  if (channel.ChannelID < 0) return false;
  if (!OpenTable()) return false;
  // An UPDATE that matches no row is no error in SQLite, so a separate query is needed to notice
  // that the row is gone.
  CSqlStatement exists(connection_,
                       R"(SELECT 1 FROM "PlatformChannel" WHERE "ChannelID" = ?1)");
  exists.BindInt(1, channel.ChannelID);
  const auto found = exists.Step();
  if (found == CSqlStatement::kError) {
    Report("更新通道信息异常");
    return false;
  }
  if (found != CSqlStatement::kRow) return false;

  bool ok = true;
  // Runs one UPDATE for one group of columns. Parameter 1 is the ChannelID in each statement, and
  // `bind` fills the rest from 2 on. After the first failure the remaining groups are skipped, but
  // those already written stay unless the caller's transaction is rolled back.
  auto run = [&](const char* sql, auto&& bind) {
    if (!ok) return;
    CSqlStatement update(connection_, sql);
    update.BindInt(1, channel.ChannelID);
    bind(update);
    ok = update.Run();
  };
  // The literals in these tests equal the CHANNEL_MOD_ values. Bits 0x402, for example, run the
  // contour and the threshold updates and nothing else. The ruler bit 0x80 and the new-channel bit
  // 0x2000 select no column here.
  if (bits & 0x2) {
    const StoredRect rect = NormalisedContour(channel);
    run(R"(UPDATE "PlatformChannel" SET "Left" = ?2, "Top" = ?3, "Right" = ?4, "Bottom" = ?5)"
        R"( WHERE "ChannelID" = ?1)",
        [&](CSqlStatement& s) {
          s.BindInt(2, rect.left);
          s.BindInt(3, rect.top);
          s.BindInt(4, rect.right);
          s.BindInt(5, rect.bottom);
        });
  }
  if (bits & 0x400) {
    run(R"(UPDATE "PlatformChannel" SET "HighThreshold" = ?2, "LowThreshold" = ?3)"
        R"( WHERE "ChannelID" = ?1)",
        [&](CSqlStatement& s) {
          s.BindInt(2, channel.HighThreshold);
          s.BindInt(3, channel.LowThreshold);
        });
  }
  if (bits & 0x200) {
    run(R"(UPDATE "PlatformChannel" SET "CalibrationValue" = ?2 WHERE "ChannelID" = ?1)",
        [&](CSqlStatement& s) { s.BindInt(2, channel.CalibrationValue); });
  }
  const std::uint8_t* picture = nullptr;
  int picture_size = 0;
  // Without a usable picture no statement runs and the stored one stays, unlike in SaveChannel,
  // which writes NULL.
  if ((bits & 0x800) && StoresPicture(platform) &&
      channel.GetBackgroundPicture(picture, picture_size) && picture != nullptr &&
      picture_size > 0) {
    run(R"(UPDATE "PlatformChannel" SET "BackGroundPicture" = ?2 WHERE "ChannelID" = ?1)",
        [&](CSqlStatement& s) { s.BindBlob(2, picture, static_cast<size_t>(picture_size)); });
  }
  if (!ok) {
    Report("更新通道信息异常");
    return false;
  }
  return true;
}

CCountedPtr<CChannel> CPlatformChannelTable::ReadChannel(const CPlatform& platform,
                                                         int channel_id, std::string* damage) {
  if (!OpenTable()) return {};
  CSqlStatement select(
      connection_,
      R"(SELECT "ChannelName", "HighThreshold", "LowThreshold", "BackGroundPicture",)"
      R"( "CalibrationValue", "Left", "Top", "Right", "Bottom" FROM "PlatformChannel")"
      R"( WHERE "ChannelID" = ?1)");
  select.BindInt(1, channel_id);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report(kReadChannelFailedText);
    return {};
  }
  if (step != CSqlStatement::kRow) return {};
  // A value the program could not have written is not used: the channel
  // keeps what a new channel has there (for the contour and the picture,
  // the whole of them).
  CStoredRowCheck check(select);
  auto channel = MakeCounted<CChannel>(check.Text(0) ? select.Text(0).value_or("") : "");
  // The check comes before each assignment, so a rejected value leaves the member as the
  // constructor set it. The second argument of select.Int is the value for a NULL column.
  if (check.Int(1, 0, 255)) channel->HighThreshold = select.Int(1, kNullHighThreshold);
  if (check.Int(2, 0, 255)) channel->LowThreshold = select.Int(2, kNullLowThreshold);
  bool picture_size_wrong = false;
  if (StoresPicture(platform) && check.Blob(3)) {
    // The picture is a whole frame of the platform's video.
    const auto picture = select.Blob(3);
    // Widened before multiplying, so that large stored dimensions do not overflow int. At 640 x
    // 480 a frame is 921600 bytes.
    const auto frame_bytes = static_cast<long long>(platform.VideoWidth) * platform.VideoHeight * 3;
    // An empty blob is no damage; the channel simply has no picture.
    if (!picture.empty() && static_cast<long long>(picture.size()) != frame_bytes) {
      picture_size_wrong = true;
    } else if (!picture.empty() && picture.size() <= static_cast<size_t>(INT32_MAX)) {
      channel->SetBackgroundPicture(reinterpret_cast<const std::uint8_t*>(picture.data()),
                                    static_cast<int>(picture.size()));
    }
  }
  if (check.Int(4, 0, INT_MAX)) channel->CalibrationValue = select.Int(4, kNullCalibration);
  bool contour_readable = true;
  for (int column = 5; column <= 8; ++column) {
    // The check stands left of && so that it runs for all four columns even after one has failed.
    // One bad corner discards the whole contour, since the other three could not describe it.
    contour_readable = check.Int(column, kMinStoredCoordinate, kMaxStoredCoordinate) &&
                       contour_readable;
  }
  if (contour_readable) {
    channel->SetShape(
        MakeChannelContour(select.Int(5, 0), select.Int(6, 0), select.Int(7, 0), select.Int(8, 0)));
  }
  if (damage != nullptr) {
    damage->clear();
    // Asked only after the last column check, so the answer covers the whole row. With both kinds
    // of damage the two texts are joined by a comma.
    if (check.Damaged()) *damage = kReadChannelFailedText;
    if (picture_size_wrong) {
      if (!damage->empty()) *damage += ", ";
      *damage += kBackgroundSizeDamagedText;
    }
  }
  channel->ChannelID = channel_id;
  // A read error can surface while the columns are fetched, after the step succeeded. The partly
  // filled channel is then dropped.
  if (select.Failed()) {
    Report(kReadChannelFailedText);
    return {};
  }
  return channel;
}

std::vector<int> CPlatformChannelTable::GetChannelIds(std::string_view platform_name, bool* ok) {
  std::vector<int> ids;
  // Set to false first, so that each early return reports failure without further code.
  if (ok != nullptr) *ok = false;
  if (!OpenTable()) return ids;
  CSqlStatement select(connection_,
                       R"(SELECT "ChannelID" FROM "PlatformChannel" WHERE "PlatformName" = ?1)"
                       R"( ORDER BY rowid)");
  select.BindText(1, platform_name);
  while (select.Step() == CSqlStatement::kRow) ids.push_back(select.Int(0));
  // The loop ends in the same way at the last row and on an error; only this test tells a complete
  // list from a cut-off one.
  if (select.Failed()) {
    Report("获取平台下所有通道异常");
    return ids;
  }
  if (ok != nullptr) *ok = true;
  return ids;
}

bool CPlatformChannelTable::DeleteChannel(int channel_id) {
  if (!OpenTable()) return false;
  CSqlStatement remove(connection_, R"(DELETE FROM "PlatformChannel" WHERE "ChannelID" = ?1)");
  remove.BindInt(1, channel_id);
  // A DELETE that matches no row is no error in SQLite.
  if (!remove.Run()) {
    Report("删除通道信息异常");
    return false;
  }
  return true;
}
