/*
 * Checks the layout of the database and the two ways a database file is made: as a new template,
 * and as a copy of a template. ReadTables reads the tables back from SQLite, and the template,
 * build and copy tests compare the result with one expected map, so a changed column name, type or
 * order fails in each of them. The DatabaseCopy fixture first makes a template with one account;
 * its tests then look at the result code, the files left in the folder, the raw bytes of the copy
 * and the texts in the error sink.
 */
#include "storage/database_schema.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/path_names.h"
#include "storage/ado_connection.h"
#include "storage/sql_statement.h"
#include "tests/support/recording_error_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_database.h"

namespace fs = std::filesystem;

namespace {

// The stored layout every existing database has: table, then its columns in
// order with their types, spelled as they have always been.
const std::map<std::string, std::vector<std::string>> kExpectedTables = {
    {"AnimalField",
     {"PlatformName TEXT", "FiledName TEXT", "FieldType INTEGER", "FieldUnit TEXT",
      "FieldDiscription TEXT"}},
    {"ExperimentResult",
     {"id INTEGER", "Name TEXT", "Time TEXT", "Discription TEXT", "PlatformName TEXT",
      "AnimalInfo BLOB", "TrackRecordResult BLOB"}},
    {"PlatformSetting",
     {"PlatformName TEXT", "VideoSourceType INTEGER", "VideoFilePath TEXT", "VideoWidth INTEGER",
      "VideoHeight INTEGER", "Arithmetic INTEGER", "MobilityThreshold INTEGER",
      "AreaMobilityThreshold INTEGER", "MouseWidthMin INTEGER", "MouseWidthMax INTEGER",
      "MouseHeightMin INTEGER", "MouseHeightMax INTEGER", "ElecBandWidthThresh INTEGER",
      "StateContinuesThresh INTEGER"}},
    {"PlatformChannel",
     {"PlatformName TEXT", "ChannelName TEXT", "HighThreshold INTEGER", "LowThreshold INTEGER",
      "CalibrationValue INTEGER", "Left INTEGER", "Top INTEGER", "Right INTEGER",
      "Bottom INTEGER", "ChannelID INTEGER", "BackGroundPicture BLOB"}},
    {"Ruler", {"ChannelID INTEGER", "sx INTEGER", "ex INTEGER", "y INTEGER"}},
    // The program's own: the pieces of running tests. Older databases get it
    // when they first need it.
    {"RunningTrackPart",
     {"PartID INTEGER", "TrackRecordID INTEGER", "SetColumn TEXT", "FirstRecord INTEGER",
      "Records BLOB"}},
    {"TrackRecord",
     {"TrackRecordID INTEGER", "MouseName TEXT", "VideoSourceType INTEGER",
      "VideoSourcePath TEXT", "TrackName TEXT", "TrackDate TEXT", "IOPlanName TEXT",
      "ChannelID INTEGER", "VideoRecord INTEGER", "VideoRecordFileName TEXT",
      "TrackDuration REAL", "AdaptTime INTEGER", "TrackSet BLOB", "MouseStateSet BLOB",
      "SpeedSet BLOB"}},
    {"TrackAnalyze",
     {"TrackAnalyzeID INTEGER", "TrackRecordID INTEGER", "StartTime REAL", "EndTime REAL",
      "Distance REAL", "FreezingDuration REAL", "FreezingCount INTEGER", "FreezingLatency REAL",
      "ImmobilityDuration REAL", "ImmobilityCount INTEGER", "ImmobilityLatency REAL",
      "MobilityDuration REAL", "MobilityCount INTEGER", "MobilityLatency REAL"}},
    {"IOPlan",
     {"IOPlanName TEXT", "PeriodTime INTEGER", "PeriodCount INTEGER", "VoiceSignal TEXT",
      "LightSignal TEXT", "ElectricSignal TEXT", "WhiteNoiseSignal TEXT"}},
    {"VoiceSignal",
     {"ID INTEGER", "Start INTEGER", "Continues INTEGER", "Intensity INTEGER",
      "Interval INTEGER", "Frequency INTEGER"}},
    {"OpticalSignal",
     {"ID INTEGER", "Start INTEGER", "Continues INTEGER", "Intensity INTEGER",
      "Interval INTEGER"}},
    {"ElectricSignal",
     {"ID INTEGER", "Start INTEGER", "Continues INTEGER", "Intensity INTEGER",
      "Interval INTEGER"}},
    {"WhiteNoiseSignal",
     {"ID INTEGER", "Start INTEGER", "Continues INTEGER", "Intensity INTEGER",
      "Interval INTEGER"}},
    {"UserInfo", {"UserName TEXT", "Password TEXT"}},
};

// Reads the schema back through SQLite's own catalogue.
std::map<std::string, std::vector<std::string>> ReadTables(CAdoConnection& connection) {
  std::map<std::string, std::vector<std::string>> tables;
  // The name filter leaves out SQLite's internal tables, such as sqlite_sequence, which SQLite
  // adds by itself once a table uses AUTOINCREMENT. They are not part of the expected layout.
  CSqlStatement list(connection,
                     "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                     "'sqlite_%' ORDER BY name");
  while (list.Step() == CSqlStatement::kRow) {
    const std::string table = list.Text(0).value();
    // Ordered by cid, the position of the column in its table, because the vectors are compared
    // element by element. A column that moved fails just as a renamed one does.
    CSqlStatement info(connection, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid");
    info.BindText(1, table);
    auto& columns = tables[table];
    while (info.Step() == CSqlStatement::kRow) {
      columns.push_back(info.Text(0).value() + " " + info.Text(1).value());
    }
  }
  return tables;
}

// The mask keeps the nine permission bits and drops the file type. A file that cannot be examined
// gives -1, which equals no mode, so the comparison fails instead of passing by chance.
int FileMode(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

}  // namespace

TEST(DatabaseSchema, TemplateHoldsEveryTableWithItsColumns) {
  CTestDatabase db;
  EXPECT_EQ(ReadTables(db.connection()), kExpectedTables);
  // Octal 0600: the owner may read and write, and nobody else has access.
  EXPECT_EQ(FileMode(db.path()), 0600);
  EXPECT_TRUE(db.sink.texts.empty());
}

TEST(DatabaseSchema, AutonumbersNeverReuseAnId) {
  struct Case { const char* table; const char* key; };
  const Case cases[] = {{"ExperimentResult", "id"}, {"PlatformChannel", "ChannelID"},
                        {"TrackRecord", "TrackRecordID"}, {"TrackAnalyze", "TrackAnalyzeID"},
                        {"RunningTrackPart", "PartID"},
                        {"VoiceSignal", "ID"}, {"OpticalSignal", "ID"},
                        {"ElectricSignal", "ID"}, {"WhiteNoiseSignal", "ID"}};
  CTestDatabase db;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string table = QuoteIdentifier(c.table);
    const std::string key = QuoteIdentifier(c.key);
    db.Exec("INSERT INTO " + table + " DEFAULT VALUES");
    db.Exec("INSERT INTO " + table + " DEFAULT VALUES");
    // The highest id has to be the one deleted. A plain INTEGER PRIMARY KEY takes the highest id
    // present plus one, so it would give 2 again and the list would read 1,2. AUTOINCREMENT
    // remembers that 2 was used and gives 3.
    db.Exec("DELETE FROM " + table + " WHERE " + key + " = 2");
    db.Exec("INSERT INTO " + table + " DEFAULT VALUES");
    EXPECT_EQ(db.QueryText("SELECT group_concat(" + key + ") FROM " + table), "1,3");
  }
}

TEST(DatabaseSchema, OnlyWhiteNoiseIntervalHasADefault) {
  CTestDatabase db;
  db.Exec(R"(INSERT INTO "WhiteNoiseSignal" ("Start") VALUES (1))");
  db.Exec(R"(INSERT INTO "ElectricSignal" ("Start") VALUES (1))");
  EXPECT_EQ(db.QueryText(R"(SELECT "Interval" FROM "WhiteNoiseSignal")"), "0");
  EXPECT_EQ(db.QueryText(R"(SELECT "Interval" FROM "ElectricSignal")"), "NULL");
  // SQLite reports a null dflt_value for a column without a default, so a count of 1 means that
  // Interval is the one column of this table that has one.
  EXPECT_EQ(db.QueryText("SELECT count(*) FROM pragma_table_info('WhiteNoiseSignal') WHERE "
                         "dflt_value IS NOT NULL"),
            "1");
}

TEST(DatabaseSchema, TemplateIsNotWrittenOverAnExistingFile) {
  CTempDir dir;
  const fs::path path = dir / "Kelvora.mdb";
  // The stream is a temporary that closes at the end of this statement, so the text is in the file
  // before the template is tried.
  std::ofstream(path) << "keep";
  CRecordingErrorSink sink;
  EXPECT_FALSE(CreateTemplateDatabase(path, sink));
  EXPECT_EQ(sink.texts.size(), 1u);
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

TEST(DatabaseSchema, BuildPlacesTheTemplateBesideTheProgram) {
  const fs::path path = ExecutableFolder() / "Kelvora.mdb";
  // Checked before the file is opened, so that a template missing from the build is reported with
  // the path where it was expected.
  ASSERT_TRUE(fs::is_regular_file(path)) << path;
  CRecordingErrorSink sink;
  CAdoConnection connection(path, sink);
  ASSERT_TRUE(connection.IsOpen());
  EXPECT_EQ(ReadTables(connection), kExpectedTables);
}

class DatabaseCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    template_path_ = dir_ / "Kelvora.mdb";
    ASSERT_TRUE(CreateTemplateDatabase(template_path_, sink_));
    // The connection and its statement are local and end with the set-up, so the tests start from
    // a template that nothing here holds open.
    CAdoConnection accounts(template_path_, sink_);
    CSqlStatement add(accounts, R"(INSERT INTO "UserInfo" VALUES (?1, ?2))");
    add.BindText(1, "张三");
    // The tests search the bytes of a copy for a piece of this text, so a changed value must keep
    // that piece or the search would pass without proving anything.
    add.BindText(2, "$pbkdf2-sha256$1000$c2FsdHNhbHRzYWx0c2FsdA$aGFzaA");
    ASSERT_TRUE(add.Run());
  }

  CTempDir dir_;
  fs::path template_path_;
  CRecordingErrorSink sink_;
};

TEST_F(DatabaseCopy, CopyHasEveryTableAndNoAccounts) {
  const fs::path target = dir_ / "张三.mdb";
  EXPECT_EQ(CreateDatabaseFromTemplate(template_path_, target, sink_),
            DatabaseCopyResult::kCreated);
  // Read before the copy is opened, so the mode is the one that CreateDatabaseFromTemplate left.
  EXPECT_EQ(FileMode(target), 0600);
  CAdoConnection copy(target, sink_);
  ASSERT_TRUE(copy.IsOpen());
  EXPECT_EQ(ReadTables(copy), kExpectedTables);
  CSqlStatement users(copy, R"(SELECT count(*) FROM "UserInfo")");
  ASSERT_EQ(users.Step(), CSqlStatement::kRow);
  EXPECT_EQ(users.Int(0), 0);
  // Closed before the folder is counted, so that this connection has no helper file of its own
  // lying there.
  copy.Close();
  // The deleted hash does not linger in a free page of the copy.
  std::ifstream in(target, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("pbkdf2"), std::string::npos);
  // Nothing but the copy was left in the folder.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  // The template and the copy. A leftover temporary file or journal would make it 3.
  EXPECT_EQ(entries, 2);
  EXPECT_TRUE(sink_.texts.empty());
}

TEST_F(DatabaseCopy, AccountsDeletedFromTheTemplateDoNotTravel) {
  // Accounts removed from the template by a writer that leaves deleted rows
  // in its free pages (SQLite's default outside some distributions).
  {
    CAdoConnection accounts(template_path_, sink_);
    // The setting belongs to the connection, so it must be made on the one that deletes. With it
    // on, SQLite overwrites deleted rows with zeros, and the search below would find nothing even
    // if the copy took over free pages.
    CSqlStatement off(accounts, "PRAGMA secure_delete = OFF");
    ASSERT_TRUE(off.Run());
    CSqlTransaction transaction(accounts);
    // Each password text is 74 characters long, so 400 rows make about 29600 bytes. That is
    // several pages of 4096 bytes, so deleting the rows frees whole pages and not just gaps within
    // one.
    for (int i = 0; i < 400; ++i) {
      CSqlStatement add(accounts, R"(INSERT INTO "UserInfo" VALUES (?1, ?2))");
      add.BindText(1, "gone" + std::to_string(i));
      add.BindText(2, "$pbkdf2-sha256$1000$removedaccount" + std::string(40, 'x'));
      ASSERT_TRUE(add.Run());
    }
    ASSERT_TRUE(transaction.Commit());
    // The account from the set-up does not match and stays, so the copy has a live account to shed
    // as well as the deleted ones.
    CSqlStatement remove(accounts, R"(DELETE FROM "UserInfo" WHERE "UserName" LIKE 'gone%')");
    ASSERT_TRUE(remove.Run());
  }
  const fs::path target = dir_ / "李四.mdb";
  ASSERT_EQ(CreateDatabaseFromTemplate(template_path_, target, sink_),
            DatabaseCopyResult::kCreated);
  std::ifstream in(target, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This word occurs just in the deleted rows, while the next one occurs in the live account too.
  // The two searches together cover both sources.
  EXPECT_EQ(bytes.find("removedaccount"), std::string::npos);
  EXPECT_EQ(bytes.find("pbkdf2"), std::string::npos);
  CAdoConnection copy(target, sink_);
  EXPECT_EQ(ReadTables(copy), kExpectedTables);
  EXPECT_TRUE(sink_.texts.empty());
}

TEST_F(DatabaseCopy, ExistingFileIsNeverReplaced) {
  const fs::path target = dir_ / "temp.mdb";
  std::ofstream(target) << "mine";
  EXPECT_EQ(CreateDatabaseFromTemplate(template_path_, target, sink_),
            DatabaseCopyResult::kAlreadyExists);
  std::ifstream in(target);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "mine");
  // An existing target is reported by the result alone. Nothing goes to the sink, unlike in
  // CreateTemplateDatabase, which tells one text for an existing file.
  EXPECT_TRUE(sink_.texts.empty());
}

TEST_F(DatabaseCopy, MissingTemplateMakesNothing) {
  const fs::path target = dir_ / "temp.mdb";
  EXPECT_EQ(CreateDatabaseFromTemplate(dir_ / "absent.mdb", target, sink_),
            DatabaseCopyResult::kTemplateMissing);
  // Not even an empty target may remain, because a later attempt would then find a file and answer
  // kAlreadyExists.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(sink_.texts.empty());
}

TEST_F(DatabaseCopy, ForeignTemplateFailsAndLeavesNothing) {
  const fs::path foreign = dir_ / "foreign.mdb";
  // As long as one common database page, but without the header that SQLite looks for. SQLite does
  // not read the header when it opens a file, so the fault can come up as late as the first
  // statement.
  std::ofstream(foreign) << std::string(4096, 'x');
  const fs::path target = dir_ / "temp.mdb";
  EXPECT_EQ(CreateDatabaseFromTemplate(foreign, target, sink_), DatabaseCopyResult::kFailed);
  EXPECT_FALSE(fs::exists(target));
  // This failure is told once, while a missing template or an existing target is told by the
  // result alone.
  EXPECT_EQ(sink_.texts.size(), 1u);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // the template and the foreign file
}
