/*
 * Moves a ruler's two x ends and its y between a channel object and its row, matched by ChannelID.
 * Each method checks the table before it prepares SQL, binds its values and looks at the outcome
 * once, at the run or step. Reading hands a fresh ruler element to the channel as its last act, so
 * an early return leaves the channel as it was. Reading and rewriting touch the lowest matching
 * rowid, while deleting takes all matches.
 */
#include "storage/ruler_table.h"

#include <sqlite3.h>

#include "model/channel.h"
#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

CRulerTable::CRulerTable(CAdoConnection& connection) : CTableAccess(connection, kTableName) {}

bool CRulerTable::AddRuler(const CChannel& channel) {
  const CCountedPtr<CRulerElement> ruler = channel.GetRuler();
  if (!ruler || channel.ChannelID < 0) return false;
  if (!OpenTable()) return false;
  CSqlStatement insert(connection_,
                       R"(INSERT INTO "Ruler" ("ChannelID", "sx", "ex", "y") VALUES (?1, ?2, ?3, ?4))");
  insert.BindInt(1, channel.ChannelID);
  insert.BindInt(2, ruler->GetStartX());
  insert.BindInt(3, ruler->GetEndX());
  insert.BindInt(4, ruler->GetY());
  if (!insert.Run()) {
    Report("保存比例尺参数异常");
    return false;
  }
  return true;
}

bool CRulerTable::ReadRuler(CChannel& channel, bool* damaged) {
  if (damaged != nullptr) *damaged = false;
  if (!OpenTable()) return false;
  CSqlStatement select(connection_,
                       R"(SELECT "sx", "ex", "y" FROM "Ruler" WHERE "ChannelID" = ?1)"
                       R"( ORDER BY rowid LIMIT 1)");
  select.BindInt(1, channel.ChannelID);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report(kReadRulerFailedText);
    return false;
  }
  if (step != CSqlStatement::kRow) return false;
  // A ruler the program could not have stored (a value of the wrong type,
  // beyond the stored coordinate range, or of zero length, which would give
  // the channel no scale) is not used: the channel keeps its ruler.
  CStoredRowCheck check(select);
  // All three columns are checked before the first is read, because reading can convert a value in
  // place and hide its stored type.
  for (int column = 0; column < 3; ++column) {
    check.Int(column, kMinStoredCoordinate, kMaxStoredCoordinate);
  }
  const int start_x = check.Damaged() ? 0 : select.Int(0, kNullStartX);
  const int end_x = check.Damaged() ? 0 : select.Int(1, kNullEndX);
  // The ends are compared after the NULL defaults are applied: a stored start of 50 with a NULL
  // end gives 50 and 50, and is refused. A row already damaged compares 0 with 0 and just fails
  // again.
  if (start_x == end_x) check.Fail();
  if (damaged != nullptr) *damaged = check.Damaged();
  if (check.Damaged()) return false;
  channel.SetRuler(
      MakeCounted<CRulerElement>(channel.ChannelName, start_x, end_x, select.Int(2, kNullY)));
  return true;
}

bool CRulerTable::UpdateRuler(const CChannel& channel, bool* row_missing) {
  if (row_missing != nullptr) *row_missing = false;
  const CCountedPtr<CRulerElement> ruler = channel.GetRuler();
  if (!ruler) return false;
  if (!OpenTable()) return false;
  CSqlStatement update(connection_,
                       R"(UPDATE "Ruler" SET "sx" = ?2, "ex" = ?3, "y" = ?4 WHERE rowid =)"
                       R"( (SELECT MIN(rowid) FROM "Ruler" WHERE "ChannelID" = ?1))");
  update.BindInt(1, channel.ChannelID);
  update.BindInt(2, ruler->GetStartX());
  update.BindInt(3, ruler->GetEndX());
  update.BindInt(4, ruler->GetY());
  if (!update.Run()) {
    Report("更新比例尺参数异常");
    return false;
  }
  // With no row for the channel MIN(rowid) is NULL, which equals no rowid, so the statement
  // succeeds with 0 changes. A row rewritten with the values it already had still counts as 1.
  if (sqlite3_changes(connection_.Handle()) > 0) return true;
  if (row_missing != nullptr) *row_missing = true;
  return false;
}

bool CRulerTable::DeleteRulers(int channel_id) {
  if (!OpenTable()) return false;
  CSqlStatement remove(connection_, R"(DELETE FROM "Ruler" WHERE "ChannelID" = ?1)");
  remove.BindInt(1, channel_id);
  if (!remove.Run()) {
    Report("删除比例尺参数异常");
    return false;
  }
  return true;
}
