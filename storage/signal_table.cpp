/*
 * Writes and reads stimulus signals, one per row, with the SQL text shaped by the kind the object
 * was built for. On writing, sound fills five value columns, light and electric four and white
 * noise three, and the bound parameters follow the same split. A signal of another kind is turned
 * away before the table is opened. On reading, the optional failed and damaged flags tell a
 * database error, a missing row and an unusable row apart, since all three return false.
 */
#include "storage/signal_table.h"

#include <climits>
#include <string>

#include "storage/sql_statement.h"
#include "storage/stored_row_check.h"

const char* CSignalTable::TableNameOf(int kind) {
  switch (kind) {
    case kStimulusVoice:
      return "VoiceSignal";
    case kStimulusLight:
      return "OpticalSignal";
    case kStimulusElectric:
      return "ElectricSignal";
    default:
      return "WhiteNoiseSignal";
  }
}

CSignalTable::CSignalTable(CAdoConnection& connection, int kind)
    : CTableAccess(connection, TableNameOf(kind)), kind_(kind) {}

bool CSignalTable::AddSignal(const CStimulusSignal& signal, int& id) {
  if (!Accepts(signal) || !OpenTable()) return false;
  const std::string table = QuoteIdentifier(GetTableName());
  std::string sql;
  if (kind_ == kStimulusVoice) {
    sql = "INSERT INTO " + table +
          R"( ("Start", "Continues", "Intensity", "Interval", "Frequency")
              VALUES (?1, ?2, ?3, ?4, ?5))";
  } else if (kind_ == kStimulusWhiteNoise) {
    sql = "INSERT INTO " + table + R"( ("Start", "Continues", "Intensity") VALUES (?1, ?2, ?3))";
  } else {
    sql = "INSERT INTO " + table +
          R"( ("Start", "Continues", "Intensity", "Interval") VALUES (?1, ?2, ?3, ?4))";
  }
  CSqlStatement insert(connection_, sql);
  insert.BindInt(1, signal.start);
  insert.BindInt(2, signal.duration);
  insert.BindInt(3, signal.intensity);
  // Parameters 4 and 5 are bound just where the SQL above has them; binding a number the SQL lacks
  // would mark the statement failed, and Run() would return false.
  if (kind_ != kStimulusWhiteNoise) insert.BindInt(4, signal.interval);
  if (kind_ == kStimulusVoice) insert.BindInt(5, signal.GetFrequency());
  if (!insert.Run()) {
    Report(insert.ErrorText());
    return false;
  }
  id = static_cast<int>(connection_.LastInsertId());
  return true;
}

bool CSignalTable::ReadSignal(int id, CCountedPtr<CStimulusSignal>& signal, bool* failed,
                              bool* damaged) {
  // Set ahead so that the early returns for an unopened table or a failed step leave it true; it
  // is cleared once the step has answered.
  if (failed != nullptr) *failed = true;
  if (damaged != nullptr) *damaged = false;
  if (!OpenTable()) return false;
  // A constant NULL takes the place of the frequency for the other kinds, so column 4 exists for
  // each of them, passes its check and reads 0.
  const std::string frequency = kind_ == kStimulusVoice ? R"("Frequency")" : "NULL";
  CSqlStatement select(connection_, R"(SELECT "Start", "Continues", "Intensity", "Interval", )" +
                                        frequency + " FROM " + QuoteIdentifier(GetTableName()) +
                                        R"( WHERE "ID" = ?1)");
  select.BindInt(1, id);
  const auto step = select.Step();
  if (step == CSqlStatement::kError) {
    Report(select.ErrorText());
    return false;
  }
  if (failed != nullptr) *failed = false;
  if (step == CSqlStatement::kDone) return false;
  CStoredRowCheck check(select);
  check.Int(0, 0, INT_MAX);
  check.Int(1, 0, INT_MAX);
  for (int column = 2; column < 5; ++column) check.Int(column);
  if (check.Damaged()) {
    if (damaged != nullptr) *damaged = true;
    return false;
  }
  CCountedPtr<CStimulusSignal> read = NewStimulusSignal(
      kind_, select.Int(0), select.Int(1), select.Int(2), select.Int(3), select.Int(4));
  read->ID = id;
  // The caller's pointer is replaced last, so after a false return it still holds what it held
  // before.
  signal = read;
  return true;
}

bool CSignalTable::UpdateSignal(const CStimulusSignal& signal, bool* failed) {
  if (failed != nullptr) *failed = false;
  // A refused signal returns with failed still false, as the database was not asked.
  if (!Accepts(signal) || signal.ID == -1) return false;
  if (failed != nullptr) *failed = true;
  if (!OpenTable()) return false;
  const std::string table = QuoteIdentifier(GetTableName());
  std::string sql = "UPDATE " + table + R"( SET "Start" = ?2, "Continues" = ?3, "Intensity" = ?4)";
  // A white-noise update leaves the stored Interval as it is. Sound takes both this part and the
  // next, so ?6 is not used without ?5.
  if (kind_ != kStimulusWhiteNoise) sql += R"(, "Interval" = ?5)";
  if (kind_ == kStimulusVoice) sql += R"(, "Frequency" = ?6)";
  sql += R"( WHERE "ID" = ?1)";
  CSqlStatement update(connection_, sql);
  update.BindInt(1, signal.ID);
  update.BindInt(2, signal.start);
  update.BindInt(3, signal.duration);
  update.BindInt(4, signal.intensity);
  if (kind_ != kStimulusWhiteNoise) update.BindInt(5, signal.interval);
  if (kind_ == kStimulusVoice) update.BindInt(6, signal.GetFrequency());
  if (!update.Run()) {
    Report(update.ErrorText());
    return false;
  }
  if (failed != nullptr) *failed = false;
  // A false from here means that no row had the ID; failed, already cleared, tells it from an
  // error.
  return connection_.Changes() > 0;
}

CCountedPtr<CStimulusSignal> CopySignal(const CStimulusSignal& signal) {
  // The frequency is asked of a sound signal alone; other kinds pass 0.
  const int frequency = signal.GetKind() == kStimulusVoice ? signal.GetFrequency() : 0;
  return NewStimulusSignal(signal.GetKind(), signal.start, signal.duration, signal.intensity,
                           signal.interval, frequency);
}
