/*
 * Tests reading and writing of settings files, comparing the file's exact bytes as well as the
 * values returned. Nearly every test puts a text into a temporary folder, points the CIniFile at
 * it with SetFile, then calls the getters or WriteString and looks at the file again. Reads fall
 * back to the caller's default when nothing usable is found, while a refused or failed write
 * returns false and must leave the old content in place. The last tests compare the parsed index
 * with a direct search of the text and write to a full disk.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/read_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Binary mode and an explicit length let line endings and NUL bytes reach the file exactly as the
// test gives them.
void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class IniFileTest : public ::testing::Test {
 protected:
  // Each call overwrites the same config.ini and sets it again, so a test can call this in a loop
  // and start every round from fresh content. The path is returned for comparing bytes.
  fs::path Make(std::string_view bytes) {
    const fs::path path = dir_ / "config.ini";
    WriteFile(path, bytes);
    EXPECT_TRUE(ini_.SetFile(path));
    return path;
  }
  // Declared before ini_, so the folder is destroyed after the object that works on a file in it.
  CTempDir dir_;
  CIniFile ini_;
};

}  // namespace

TEST_F(IniFileTest, SetFileCreatesMissingFileEmptyAndPrivate) {
  const fs::path path = dir_ / "config.ini";
  ASSERT_TRUE(ini_.SetFile(path));
  ASSERT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  // The word struct is needed because stat is also the name of a function.
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits of st_mode, leaving only the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ini_.GetFile(), path);
}

TEST_F(IniFileTest, SetFileKeepsExistingContent) {
  const fs::path path = Make("[Serial]\nPort=/dev/ttyUSB0\n");
  EXPECT_EQ(ReadFile(path), "[Serial]\nPort=/dev/ttyUSB0\n");
  EXPECT_EQ(ini_.GetString("Serial", "Port", "com1"), "/dev/ttyUSB0");
}

TEST_F(IniFileTest, SetFileRefusalKeepsOldName) {
  const fs::path good = dir_ / "a.ini";
  ASSERT_TRUE(ini_.SetFile(good));
  EXPECT_FALSE(ini_.SetFile(""));
  // The parent folder does not exist, so the file cannot be created. The refusal must leave the
  // earlier name in use, not an empty one.
  EXPECT_FALSE(ini_.SetFile(dir_ / "no-such-folder" / "b.ini"));
  EXPECT_EQ(ini_.GetFile(), good);
}

TEST_F(IniFileTest, NoFileGivesDefaultsAndRefusesWrites) {
  // Make was not called, so ini_ has no file: reads still answer with the default, but a write has
  // nowhere to go and says so.
  EXPECT_EQ(ini_.GetString("Serial", "Port", "com1"), "com1");
  EXPECT_EQ(ini_.GetInt("Serial", "BaudRate", 9600), 9600);
  EXPECT_FALSE(ini_.WriteString("Serial", "Port", "com2"));
}

TEST_F(IniFileTest, FileDeletedAfterSetFileGivesDefaultsAndIsRecreatedByWrite) {
  const fs::path path = Make("[S]\nk=v\n");
  fs::remove(path);
  // The value was in the file when it was set, so getting the default shows that reads depend on
  // the file as it is now.
  EXPECT_EQ(ini_.GetString("S", "k", "d"), "d");
  ASSERT_TRUE(ini_.WriteString("S", "k", "w"));
  EXPECT_EQ(ini_.GetString("S", "k", "d"), "w");
}

TEST_F(IniFileTest, ReadsLikeProfileStrings) {
  // The text holds a repeated key and a repeated section on purpose. The first Port wins over the
  // later one, and the second [serial] is never searched, since it equals [Serial] when case is
  // ignored.
  Make(
      "; settings\r\n"
      "orphan=before any section\r\n"
      "[Serial]\r\n"
      "  Port  =  com3  \r\n"
      "BaudRate=19200\r\n"
      "Empty=\r\n"
      "Blank=   \r\n"
      "NoEquals\r\n"
      "Quoted=\"  a b  \"\r\n"
      "Single='x'\r\n"
      "Half=\"x\r\n"
      "Inner=a=b\r\n"
      "Port=second wins never\r\n"
      ";Commented=1\r\n"
      "[ Other ]\r\n"
      "Port=other\r\n"
      "[serial]\r\n"
      "Late=in a repeated section\r\n"
      "[中文]\r\n"
      "名字=小鼠\r\n");
  struct Case { const char* name; const char* section; const char* key; const char* expected; };
  // Blanks around a value go first, then one matching pair of quotes, so blanks inside quotes
  // stay: "  a b  " keeps its spaces. A value that is empty after trimming counts as missing and
  // gives the default.
  const Case cases[] = {
      {"trimmed key and value", "Serial", "Port", "com3"},
      {"section case-insensitive", "SERIAL", "port", "com3"},
      {"plain", "serial", "BAUDRATE", "19200"},
      {"empty value gives default", "Serial", "Empty", "dflt"},
      {"blank value gives default", "Serial", "Blank", "dflt"},
      {"line without equals gives default", "Serial", "NoEquals", "dflt"},
      {"double quotes removed", "Serial", "Quoted", "  a b  "},
      {"single quotes removed", "Serial", "Single", "x"},
      {"unmatched quote kept", "Serial", "Half", "\"x"},
      {"value holds equals", "Serial", "Inner", "a=b"},
      {"comment is no key", "Serial", ";Commented", "dflt"},
      {"section name trimmed", "Other", "Port", "other"},
      {"only first section of a name", "Serial", "Late", "dflt"},
      {"key before any section", "", "orphan", "dflt"},
      {"missing key", "Serial", "Nope", "dflt"},
      {"missing section", "Nope", "Port", "dflt"},
      {"utf-8 names", "中文", "名字", "小鼠"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ini_.GetString(c.section, c.key, "dflt"), c.expected);
  }
}

TEST_F(IniFileTest, IntegersParseLikeGetPrivateProfileInt) {
  struct Case { const char* name; const char* value; int expected; };
  // Parsing stops at the first character that is not a digit, so 12abc gives 12 and 0x1A gives 0.
  // Large values keep their low 32 bits: 4294967297 is 2^32 + 1 and gives 1. The smallest int is
  // written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {"plain", "9600", 9600},
      {"negative", "-5", -5},
      {"plus sign", "+7", 7},
      {"trailing text", "12abc", 12},
      {"no digits", "abc", 0},
      {"hex prefix is not hex", "0x1A", 0},
      {"decimal with point", "3.9", 3},
      {"quoted", "\"42\"", 42},
      {"wraps at 32 bits", "4294967297", 1},
      {"largest int", "2147483647", 2147483647},
      {"past int wraps negative", "2147483648", -2147483647 - 1},
      {"sign alone", "-", 0},
      {"leading zeros", "007", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(std::string("[S]\nk=") + c.value + "\n");
    EXPECT_EQ(ini_.GetInt("S", "k", 99), c.expected);
  }
  Make("[S]\nk=\n");
  // An empty value gives the default 99, unlike text without digits, which gives 0 in the table
  // above.
  EXPECT_EQ(ini_.GetInt("S", "k", 99), 99);
  EXPECT_EQ(ini_.GetInt("S", "missing", -3), -3);
}

TEST_F(IniFileTest, LongValuesAreCutTo259BytesWithoutSplittingCharacters) {
  Make("[S]\nascii=" + std::string(300, 'a') + "\nexact=" + std::string(259, 'b') +
       "\nwide=a" + [] { std::string s; for (int i = 0; i < 200; ++i) s += "鼠"; return s; }() +
       "\n");
  EXPECT_EQ(ini_.GetString("S", "ascii", ""), std::string(259, 'a'));
  // Exactly 259 bytes is the longest value that comes back whole; the 300 bytes above lose their
  // last 41.
  EXPECT_EQ(ini_.GetString("S", "exact", ""), std::string(259, 'b'));
  // "a" is one byte and each 鼠 two: 1 + 129 * 2 = 259.
  std::string wide = "a";
  for (int i = 0; i < 129; ++i) wide += "鼠";
  EXPECT_EQ(ini_.GetString("S", "wide", ""), wide);
}

TEST_F(IniFileTest, WriteReplacesKeyInPlaceAndKeepsEveryOtherByte) {
  const fs::path path = Make(
      "; keep me\r\n"
      "[Serial]\r\n"
      "Port = com1\r\n"
      "  ; inner comment\r\n"
      "BaudRate=9600\r\n"
      "\r\n"
      "[Other]\r\n"
      "Port=x\r\n");
  // Names are matched without regard to case, but the key keeps the file's spelling: PORT finds
  // Port. The whole line is rewritten, so the blanks around the equals sign go, while the Port in
  // [Other] stays as it is.
  ASSERT_TRUE(ini_.WriteString("serial", "PORT", "/dev/ttyUSB0"));
  EXPECT_EQ(ReadFile(path),
            "; keep me\r\n"
            "[Serial]\r\n"
            "Port=/dev/ttyUSB0\r\n"
            "  ; inner comment\r\n"
            "BaudRate=9600\r\n"
            "\r\n"
            "[Other]\r\n"
            "Port=x\r\n");
}

TEST_F(IniFileTest, WriteAddsKeysAndSectionsWhereProfileFunctionsDo) {
  struct Case {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* after;
  };
  // A new key goes after the section's last entry, ahead of blank lines that separate it from the
  // next section. A new section goes at the end after one blank line. A missing final line ending
  // is added first, and added lines use the ending the file already has.
  const Case cases[] = {
      {"empty file", "", "Serial", "Port", "[Serial]\nPort=v\n"},
      {"new key after last entry, before blank line", "[A]\na=1\n\n[B]\nb=2\n", "A", "n",
       "[A]\na=1\nn=v\n\n[B]\nb=2\n"},
      {"new key in section without entries", "[A]\n[B]\nb=2\n", "a", "n",
       "[A]\nn=v\n[B]\nb=2\n"},
      {"last line without ending", "[A]\na=1", "A", "n", "[A]\na=1\nn=v\n"},
      {"new section at end", "[A]\na=1\n", "B", "n", "[A]\na=1\n\n[B]\nn=v\n"},
      {"new section, file without final ending", "[A]\na=1", "B", "n",
       "[A]\na=1\n\n[B]\nn=v\n"},
      {"crlf file keeps crlf", "[A]\r\na=1\r\n", "B", "n", "[A]\r\na=1\r\n\r\n[B]\r\nn=v\r\n"},
      {"key without equals gets one", "[A]\nflag\n", "A", "FLAG", "[A]\nflag=v\n"},
      {"bom kept", "\xEF\xBB\xBF[A]\na=1\n", "A", "a", "\xEF\xBB\xBF[A]\na=v\n"},
      {"names trimmed", "", " S ", " k ", "[S]\nk=v\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Make(c.before);
    ASSERT_TRUE(ini_.WriteString(c.section, c.key, "v"));
    EXPECT_EQ(ReadFile(path), c.after);
    // Reading back with the same untrimmed or differently cased names shows that lookups treat
    // names as the write did.
    EXPECT_EQ(ini_.GetString(c.section, c.key, "d"), "v");
  }
}

TEST_F(IniFileTest, WriteIntThenReadBack) {
  const fs::path path = Make("");
  // Zero, a negative number and both ends of the int range. The default 12345 is not among them,
  // so a failed read cannot pass for a stored value.
  const int values[] = {0, 9600, -1, 2147483647, -2147483647 - 1};
  for (const int value : values) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(ini_.WriteInt("Serial", "BaudRate", value));
    EXPECT_EQ(ini_.GetInt("Serial", "BaudRate", 12345), value);
  }
  // Five writes to one key leave one line, holding the last value.
  EXPECT_EQ(ReadFile(path), "[Serial]\nBaudRate=-2147483648\n");
}

TEST_F(IniFileTest, WritesThatWouldBreakTheFileAreRefused) {
  const fs::path path = Make("[S]\nk=v\n");
  // The fields are std::string and not const char* so that a value can contain a NUL; "x\0y" is
  // built with its length of 3 for the same reason.
  struct Case { const char* name; std::string section, key, value; };
  const Case cases[] = {
      {"newline in value injects a section", "S", "k", "x\n[Evil]\na=b"},
      {"carriage return in value", "S", "k", "x\ry"},
      {"nul in value", "S", "k", std::string("x\0y", 3)},
      {"newline in key", "S", "a\nb", "v"},
      {"equals in key", "S", "a=b", "v"},
      {"key that reads as a section", "S", "[x", "v"},
      {"key that reads as a comment", "S", ";x", "v"},
      {"bracket in section", "S]x", "k", "v"},
      {"empty section", "", "k", "v"},
      {"blank key", "S", "  ", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ini_.WriteString(c.section, c.key, c.value));
  }
  // Compared once after all cases: a single refused write that touched the file would show here.
  EXPECT_EQ(ReadFile(path), "[S]\nk=v\n");
}

TEST_F(IniFileTest, WriteKeepsFileModeAndLeavesNoTemporaryFile) {
  const fs::path path = Make("[S]\nk=v\n");
  // 0640 differs from the 0600 that SetFile gives a new file, so the check below can tell a kept
  // mode from a fresh one.
  fs::permissions(path, fs::perms(0640));
  ASSERT_TRUE(ini_.WriteString("S", "k", "w"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path())) ++entries;
  // The one entry is config.ini itself; a leftover from writing would make it two.
  EXPECT_EQ(entries, 1);
}

TEST_F(IniFileTest, WriteThroughSymlinkUpdatesTheTarget) {
  const fs::path real = dir_ / "real.ini";
  WriteFile(real, "[S]\nk=v\n");
  const fs::path link = dir_ / "link.ini";
  fs::create_symlink(real, link);
  ASSERT_TRUE(ini_.SetFile(link));
  ASSERT_TRUE(ini_.WriteString("S", "k", "w"));
  // Replacing the link itself with a new file would fail here, and the target would still hold the
  // old value.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[S]\nk=w\n");
}

TEST_F(IniFileTest, UnusableFilesGiveDefaultsAndAreNotRewritten) {
  // A folder, and a file too large to be a settings file.
  const fs::path folder = dir_ / "folder.ini";
  fs::create_directory(folder);
  // The path exists, so SetFile accepts it; that it cannot be read or written as a file shows only
  // in the calls below.
  ASSERT_TRUE(ini_.SetFile(folder));
  EXPECT_EQ(ini_.GetString("S", "k", "d"), "d");
  EXPECT_FALSE(ini_.WriteString("S", "k", "v"));
  EXPECT_TRUE(fs::is_directory(folder));

  const fs::path huge = dir_ / "huge.ini";
  {
    std::ofstream out(huge, std::ios::binary);
    // A valid section and key at the start make the check meaningful: the default can then come
    // only from the size limit, not from a missing key.
    out << "[S]\nk=v\n";
    // Seeking past the limit and writing one byte gives a file of kMaxFileBytes + 11 bytes without
    // writing all the bytes between.
    out.seekp(static_cast<std::streamoff>(CIniFile::kMaxFileBytes) + 10);
    out << "x";
  }
  const auto size = fs::file_size(huge);
  ASSERT_TRUE(ini_.SetFile(huge));
  EXPECT_EQ(ini_.GetString("S", "k", "d"), "d");
  EXPECT_EQ(ini_.GetInt("S", "k", 5), 5);
  EXPECT_FALSE(ini_.WriteString("S", "k", "w"));
  EXPECT_EQ(fs::file_size(huge), size);
}

TEST_F(IniFileTest, MalformedFilesNeverCrash) {
  // Unterminated sections, stray brackets, binary bytes, a line of a
  // megabyte, NULs: the reader finds what can be found and nothing else.
  std::string text = "[Open\nk=in open\n]]]\n=\n==\n[\n[]\nk2=empty name\n";
  // The length 8 is given because the literal contains NULs, at which a plain C string would end.
  text += std::string("\0\xff\xfe[S\0]\n", 8);
  text += "[S]\nlong=" + std::string(1 << 20, 'z') + "\nk=ok\n";
  // A fixed seed makes std::mt19937 produce the same bytes on every run, so a failure can be
  // repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 4096; ++i) text += static_cast<char>(random() & 0xFF);
  Make(text);
  // A header without its closing bracket still opens a section named by the rest of the line.
  EXPECT_EQ(ini_.GetString("Open", "k", "d"), "in open");
  // "[" already opened a section without name, so "[]" repeats it.
  EXPECT_EQ(ini_.GetString("", "k2", "d"), "d");
  // The random bytes come after this key, and the first match wins, so nothing in them can change
  // the result.
  EXPECT_EQ(ini_.GetString("S", "k", "d"), "ok");
  EXPECT_EQ(ini_.GetString("S", "long", "d"), std::string(259, 'z'));
  EXPECT_TRUE(ini_.WriteString("S", "k", "new"));
  EXPECT_EQ(ini_.GetString("S", "k", "d"), "new");
  // The write to [S] must also carry the malformed parts of the file over unharmed.
  EXPECT_EQ(ini_.GetString("Open", "k", "d"), "in open");
}

namespace {

// The index parses a text once; every lookup must give what a pass over the
// text gives.
TEST(IniTextIndex, FindsWhatAPassOverTheTextFinds) {
  const std::string texts[] = {
      "\xEF\xBB\xBF[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\n[T]\r\n  key  =  'quoted'  \r\nbare\r\n",
      "k=outside\n[S]\n;k=comment\nk\n[S\nj=open\n[ S ]\nk=again\n",
      "[S]\nk=\"a\"\n[T]\nk=x=y\n[]\n=v\n[U]",
  };
  // "S " and " k " check that names are trimmed, "U" is a header on a last line without an ending,
  // "V" is in none of the texts, and the empty name matches the [] header.
  const char* const sections[] = {"S", "s", "T", "S ", "U", "V", ""};
  const char* const keys[] = {"k", "K", "key", "bare", "j", "", " k "};
  for (const std::string& text : texts) {
    const CIniTextIndex index(text);
    for (const char* section : sections) {
      for (const char* key : keys) {
        SCOPED_TRACE(text + " / " + section + " / " + key);
        // FindIniValue is the reference. All sections are combined with all keys, so the two must
        // also agree on what is not found.
        EXPECT_EQ(index.Find(section, key), FindIniValue(text, section, key));
      }
    }
  }
  const CIniTextIndex index(texts[0]);
  // Names are listed in lower case, and the repeated [s] appears once.
  EXPECT_EQ(index.Sections(), (std::vector<std::string>{"s", "t"}));
  // K=2 is the same key as k=1, and k=3 belongs to the repeated section, so a single key remains.
  EXPECT_EQ(index.Keys("S"), (std::vector<std::string>{"k"}));
  // The order is that of the file, and a line without an equals sign is listed too.
  EXPECT_EQ(index.Keys("T"), (std::vector<std::string>{"key", "bare"}));
  EXPECT_TRUE(index.Keys("V").empty());
}

}  // namespace

// A full disk: the write fails, says so, and the file keeps what it held.
TEST(IniFileOnAFullDisk, AFailedWriteKeepsThePreviousFile) {
  CSmallDisk disk(8 * 1024);
  KELVORA_NEED_SMALL_DISK(disk);
  const auto path = disk / "config.ini";
  {
    // The unnamed stream is closed at the end of the statement, so the settings are on the disk
    // before the filler takes the rest.
    std::ofstream(path) << "[Serial]\nPort=com1\n";
  }
  // Fill the rest of the disk.
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(1024, 'x');
    // Up to 64 KB are offered to a disk of 8 KB; the loop ends as soon as a write fails.
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
    }
  }
  CIniFile ini;
  ASSERT_TRUE(ini.SetFile(path));
  // The old file is only a few bytes long, so a writer that emptied it before writing the
  // 4000-byte value would lose it here.
  EXPECT_FALSE(ini.WriteString("Serial", "Port", std::string(4000, 'p')));
  // The bytes are read directly, so the check does not rest on what the CIniFile reports about its
  // own file.
  std::ifstream in(path);
  const std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "[Serial]\nPort=com1\n");
  EXPECT_EQ(ini.GetString("Serial", "Port", ""), "com1");
}
