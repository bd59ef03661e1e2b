/*
 * Checks the SQLite layer: opening a file and finding tables, running statements with bound
 * values, and nested transactions. Most tests work on a CTestDatabase, whose sink records the
 * texts that the connection reports. Statements and transactions keep their own failure for the
 * caller to ask for. A transaction lasts as long as its object, so the inner blocks in the tests
 * decide when an uncommitted one is rolled back.
 */
#include "storage/ado_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "storage/sql_statement.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_database.h"

namespace fs = std::filesystem;

TEST(AdoConnection, FileThatIsNotADatabaseFailsWithOneDescription) {
  struct Case { const char* name; const char* content; bool create; };
  const Case cases[] = {
      {"missing file", nullptr, false},
      {"foreign file", "Standard Jet DB, not really", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir dir;
    const fs::path path = dir / "user.mdb";
    // The filler makes the file long enough for a complete header that SQLite cannot recognise.
    // The temporary stream is closed at the end of the statement, so the bytes are written before
    // the connection opens the file.
    if (c.create) std::ofstream(path) << std::string(2048, 'J') << c.content;
    CRecordingErrorSink sink;
    CAdoConnection connection(path, sink);
    EXPECT_FALSE(connection.IsOpen());
    // Opening reports its failure once, and the object stays usable for further calls that fail in
    // turn.
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_FALSE(sink.texts[0].empty());
    EXPECT_EQ(fs::exists(path), c.create);  // never created by opening
    // Every later table operation fails with the table text.
    EXPECT_FALSE(connection.OpenTable("AnimalField"));
    ASSERT_EQ(sink.texts.size(), 2u);
    EXPECT_EQ(sink.texts[1], "读取表AnimalField失败");
  }
}

// The successful lookup adds nothing to the sink, so exactly the two failed names are recorded, in
// call order.
TEST(AdoConnection, UnknownTableIsReportedByName) {
  CTestDatabase db;
  EXPECT_TRUE(db.connection().OpenTable("IOPlan"));
  EXPECT_FALSE(db.connection().OpenTable("IOPlans"));
  // Table names are matched exactly, letter case included.
  EXPECT_FALSE(db.connection().OpenTable("ioplan"));
  EXPECT_EQ(db.sink.texts, (std::vector<std::string>{"读取表IOPlans失败", "读取表ioplan失败"}));
}

// An inner quote is doubled, so a"b cannot end the identifier early.
TEST(AdoConnection, QuotedIdentifiersKeepQuotesInside) {
  EXPECT_EQ(QuoteIdentifier("Left"), "\"Left\"");
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST(SqlStatement, BoundTextIsStoredLiterally) {
  CTestDatabase db;
  const std::string hostile = "x'; DROP TABLE \"IOPlan\";--";
  // The explicit length keeps the zero byte and what follows it; built from the literal alone, the
  // string would end after the first letter.
  const std::string texts[] = {hostile, "", "鼠 \"1\"", std::string("a\0b", 3)};
  for (const auto& text : texts) {
    CSqlStatement insert(db.connection(), R"(INSERT INTO "IOPlan" ("IOPlanName") VALUES (?1))");
    insert.BindText(1, text);
    ASSERT_TRUE(insert.Run()) << insert.ErrorText();
  }
  EXPECT_TRUE(db.connection().HasTable("IOPlan"));
  // Ordering by rowid returns the rows in the order they were inserted, so the same array serves
  // for the comparison.
  CSqlStatement select(db.connection(), R"(SELECT "IOPlanName" FROM "IOPlan" ORDER BY rowid)");
  for (const auto& text : texts) {
    ASSERT_EQ(select.Step(), CSqlStatement::kRow);
    ASSERT_TRUE(select.Text(0).has_value());  // empty text is not NULL
    EXPECT_EQ(*select.Text(0), text);
  }
  EXPECT_EQ(select.Step(), CSqlStatement::kDone);
}

// The first row holds NULL in the selected columns, the second an empty text and an empty blob.
// The second argument of Int and Double is the value returned for NULL.
TEST(SqlStatement, NullAndEmptyAreToldApart) {
  CTestDatabase db;
  db.Exec(R"(INSERT INTO "PlatformChannel" ("ChannelName") VALUES (NULL))");
  CSqlStatement insert(db.connection(),
                       R"(INSERT INTO "PlatformChannel" ("ChannelName", "BackGroundPicture")
                          VALUES (?1, ?2))");
  insert.BindOptionalText(1, std::string());
  // SQLite itself stores NULL when given a null blob pointer, so the wrapper has to turn this call
  // into a blob of length 0.
  insert.BindBlob(2, nullptr, 0);
  ASSERT_TRUE(insert.Run());
  CSqlStatement select(
      db.connection(),
      R"(SELECT "ChannelName", "HighThreshold", "BackGroundPicture", "CalibrationValue"
         FROM "PlatformChannel" ORDER BY rowid)");
  ASSERT_EQ(select.Step(), CSqlStatement::kRow);
  EXPECT_FALSE(select.Text(0).has_value());
  EXPECT_EQ(select.Int(1, 255), 255);
  EXPECT_TRUE(select.Blob(2).empty());
  EXPECT_EQ(select.Double(3, 300.0), 300.0);
  ASSERT_EQ(select.Step(), CSqlStatement::kRow);
  EXPECT_EQ(select.Text(0), std::optional<std::string>(""));
  // Blob returns an empty result for NULL as well, so only IsNull can tell the two rows apart.
  EXPECT_FALSE(select.IsNull(2));
  EXPECT_TRUE(select.Blob(2).empty());
}

TEST(SqlStatement, FirstFailureIsKeptAndEndsTheStatement) {
  CTestDatabase db;
  // By default SQLite may read an unknown name in double quotes as a text literal. This statement
  // fails only while that fallback is turned off.
  CSqlStatement bad(db.connection(), R"(SELECT "Nope" FROM "IOPlan")");
  EXPECT_TRUE(bad.Failed());
  EXPECT_NE(bad.ErrorText().find("Nope"), std::string::npos);
  EXPECT_FALSE(bad.BindInt(1, 1));
  EXPECT_EQ(bad.Step(), CSqlStatement::kError);
  EXPECT_FALSE(bad.Run());

  // The SQL is valid here; the wrong parameter number alone makes the statement fail for good, so
  // a caller may check once at the end.
  CSqlStatement range(db.connection(), R"(SELECT "IOPlanName" FROM "IOPlan" WHERE rowid = ?1)");
  EXPECT_FALSE(range.BindInt(2, 1));  // no parameter 2
  EXPECT_TRUE(range.Failed());
  EXPECT_EQ(range.Step(), CSqlStatement::kError);
  EXPECT_TRUE(db.sink.texts.empty());  // the statement reports nothing itself
}

// Without an open database there is still an error text to show, and a transaction that never
// began refuses to commit.
TEST(SqlStatement, ClosedConnectionFailsEveryStatement) {
  CTestDatabase db;
  db.connection().Close();
  CSqlStatement statement(db.connection(), R"(SELECT 1)");
  EXPECT_TRUE(statement.Failed());
  EXPECT_FALSE(statement.ErrorText().empty());
  CSqlTransaction transaction(db.connection());
  EXPECT_FALSE(transaction.Ok());
  EXPECT_FALSE(transaction.Commit());
}

TEST(SqlStatement, ResetRunsAgainWithNewValues) {
  CTestDatabase db;
  CSqlStatement insert(db.connection(), R"(INSERT INTO "Ruler" ("ChannelID", "sx") VALUES (?1, ?2))");
  for (int id = 1; id <= 3; ++id) {
    insert.BindInt(1, id);
    ASSERT_TRUE(insert.Run());
    // Resetting a SQLite statement keeps its bindings, so the wrapper must clear them separately;
    // otherwise a value from one row could slip into the next.
    ASSERT_TRUE(insert.Reset());
  }
  // Bindings are cleared by Reset: sx was never bound, so it is NULL.
  EXPECT_EQ(db.QueryText(R"(SELECT group_concat("ChannelID") FROM "Ruler" WHERE "sx" IS NULL)"),
            "1,2,3");
}

namespace {
int RulerRows(CTestDatabase& db) { return db.CountRows(R"(SELECT * FROM "Ruler")"); }
// Runs on the connection of the test, so the row belongs to whatever transaction is open there at
// that moment.
void AddRuler(CTestDatabase& db) { db.Exec(R"(INSERT INTO "Ruler" ("ChannelID") VALUES (1))"); }
}  // namespace

// Leaving the first block without Commit rolls its row back.
TEST(SqlTransaction, KeptOnlyWhenCommitted) {
  CTestDatabase db;
  {
    CSqlTransaction transaction(db.connection());
    ASSERT_TRUE(transaction.Ok());
    AddRuler(db);
  }
  EXPECT_EQ(RulerRows(db), 0);
  {
    CSqlTransaction transaction(db.connection());
    AddRuler(db);
    EXPECT_TRUE(transaction.Commit());
  }
  EXPECT_EQ(RulerRows(db), 1);
}

// An inner commit only hands its rows to the outer transaction. The outer and inner rows make 2,
// the dropped one takes back just its own row, and the end of the outer block removes the rest.
TEST(SqlTransaction, InnerCommitGoesWithTheOuterRollback) {
  CTestDatabase db;
  {
    CSqlTransaction outer(db.connection());
    AddRuler(db);
    {
      CSqlTransaction inner(db.connection());
      ASSERT_TRUE(inner.Ok());
      AddRuler(db);
      EXPECT_TRUE(inner.Commit());
    }
    {
      CSqlTransaction dropped(db.connection());
      AddRuler(db);
    }
    EXPECT_EQ(RulerRows(db), 2);
  }
  EXPECT_EQ(RulerRows(db), 0);
}

TEST(SqlTransaction, CommittedRowsReachTheFile) {
  CTestDatabase db;
  {
    CSqlTransaction transaction(db.connection());
    AddRuler(db);
    ASSERT_TRUE(transaction.Commit());
  }
  // A second connection does the counting because the first would also see its own uncommitted
  // rows.
  CRecordingErrorSink sink;
  CAdoConnection second(db.path(), sink);
  CSqlStatement count(second, R"(SELECT count(*) FROM "Ruler")");
  ASSERT_EQ(count.Step(), CSqlStatement::kRow);
  EXPECT_EQ(count.Int(0), 1);
}

TEST(SqlTransaction, FailedCommitLeavesNoTransactionOpen) {
  CTestDatabase db;
  AddRuler(db);
  AddRuler(db);
  // Another connection in the middle of reading holds the file, so the
  // commit cannot write it (no waiting, to keep the test fast).
  sqlite3_busy_timeout(db.connection().Handle(), 0);
  CRecordingErrorSink sink;
  CAdoConnection reader(db.path(), sink);
  // Held by pointer so that the read can be ended in the middle of the test. Stopping at the first
  // row keeps the read lock on the file.
  auto reading = std::make_unique<CSqlStatement>(reader, R"(SELECT * FROM "Ruler")");
  ASSERT_EQ(reading->Step(), CSqlStatement::kRow);
  {
    CSqlTransaction transaction(db.connection());
    ASSERT_TRUE(transaction.Ok());
    AddRuler(db);
    EXPECT_FALSE(transaction.Commit());
    EXPECT_FALSE(transaction.ErrorText().empty());
  }
  // Destroying the statement releases the read lock, so the next commit can write.
  reading.reset();

  // The failed save is gone, and the next one is really stored: it does
  // not end up inside a transaction left open that is never committed.
  {
    CSqlTransaction transaction(db.connection());
    db.Exec(R"(INSERT INTO "Ruler" ("ChannelID") VALUES (7))");
    ASSERT_TRUE(transaction.Commit());
  }
  // A nonzero value means that no transaction is open on the connection.
  EXPECT_NE(sqlite3_get_autocommit(db.connection().Handle()), 0);
  CSqlStatement count(reader, R"(SELECT count(*), max("ChannelID") FROM "Ruler")");
  ASSERT_EQ(count.Step(), CSqlStatement::kRow);
  // Two rows from the start plus the one with ChannelID 7; the row of the failed commit is
  // missing.
  EXPECT_EQ(count.Int(0), 3);
  EXPECT_EQ(count.Int(1), 7);
}

// The transaction object outlives the connection it was opened on, so both Commit and its
// destructor have to cope with a closed database.
TEST(SqlTransaction, ConnectionClosedMeanwhileDropsTheChanges) {
  CTestDatabase db;
  {
    CSqlTransaction transaction(db.connection());
    ASSERT_TRUE(transaction.Ok());
    AddRuler(db);
    db.connection().Close();  // closing rolls the open transaction back
    EXPECT_FALSE(transaction.Commit());
  }
  ASSERT_TRUE(db.connection().Open());
  EXPECT_EQ(RulerRows(db), 0);
}
