/*
 * Checks the bytes that the BIFF record classes write for .xls files, comparing fixed records with
 * literal hex and taking long ones apart again. Emit runs a record's Write and checks it against
 * RecordSize, Records splits the bytes at their four-byte headers, and DecodeSst rebuilds the
 * shared strings from those chunks. The string tests can so check both where a string breaks and
 * what text a reader gets. Each test builds its own records, so no state passes between them.
 */
#include "xls/biff_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns hex text into bytes. %n gives the number of characters read, and the inner loop moves p
// over the spaces that follow, so p += used lands on the next pair. At the end sscanf no longer
// returns 1, so empty text gives an empty vector.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  unsigned v;
  int used;
  for (const char* p = text.c_str(); std::sscanf(p, "%2x%n", &v, &used) == 1; p += used) {
    out.push_back(static_cast<uint8_t>(v));
    while (p[used] == ' ') ++p;
  }
  return out;
}

// Leaves a space after each byte, the last one too, so expected text goes through Hex and then
// ToHex before it is compared.
std::string ToHex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02X ", v);
    out += b;
  }
  return out;
}

struct Chunk {
  uint16_t code;
  std::vector<uint8_t> data;
};

// Splits emitted bytes into records; fails on a truncated header or body.
std::vector<Chunk> Records(const std::vector<uint8_t>& bytes) {
  std::vector<Chunk> out;
  size_t at = 0;
  while (at < bytes.size()) {
    EXPECT_LE(at + 4, bytes.size());
    // EXPECT_LE lets the function run on after a failure, and ASSERT_LE can't be used where a
    // value is returned, so this break is what stops reads past the end.
    if (at + 4 > bytes.size()) break;
    const uint16_t code = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    const size_t len = bytes[at + 2] | bytes[at + 3] << 8;
    EXPECT_LE(len, 8224u);
    EXPECT_LE(at + 4 + len, bytes.size());
    if (at + 4 + len > bytes.size()) break;
    out.push_back({code, std::vector<uint8_t>(bytes.begin() + at + 4, bytes.begin() + at + 4 + len)});
    at += 4 + len;
  }
  return out;
}

// Takes RecordSize before Write, so the size a record promises is compared both with the count
// Write returns and with the bytes that arrived.
std::vector<uint8_t> Emit(CBiffRecord& record) {
  std::vector<uint8_t> out;
  const uint32_t expected = record.RecordSize();
  EXPECT_EQ(record.Write(out), expected);
  EXPECT_EQ(out.size(), expected);
  return out;
}

// Fields of several bytes appear low byte first: bof_position 753 is 0x2F1 and shows as F1 02 00
// 00. The upper bounds lie one past the last row or column, so rows 40 and 41 give 28 and 2A.
TEST(BiffRecord, FixedRecordsHaveTheirExactBytes) {
  CBiffFont font;
  CBiffXf xf;
  CBiffBof globals(CBiffBof::kGlobals);
  CBiffBof sheet(CBiffBof::kWorksheet);
  CBiffWindow1 window1;
  CBiffStyle style;
  CBiffBoundSheet bound;
  bound.name = CBiffShortString::Narrow("Sheet1");
  bound.bof_position = 753;
  CBiffIndex index;
  index.first_row = 40;
  index.row_after_last = 42;
  index.dbcell_positions = {0x1234, 0x56789A};
  CBiffDimensions dims;
  dims.first_row = 40;
  dims.row_after_last = 42;
  dims.first_column = 0;
  dims.column_after_last = 6;
  CBiffRow row;
  row.row = 65535;
  row.column_after_last = 256;
  CBiffDbCell dbcell;
  dbcell.first_row_offset = 34;
  dbcell.row_offsets = {20, 0x0E};
  CBiffWindow2 window2;
  CBiffLabelSst label;
  label.row = 0x0102;
  label.column = 0xFF;
  label.sst_index = 0x030405;
  CBiffRecord eof = MakeBiffEof();
  CBiffNumber number;
  number.row = 1;
  number.column = 2;
  number.value = 1.5;

  struct Case {
    const char* name;
    CBiffRecord* record;
    const char* bytes;
  } cases[] = {
      {"FONT", &font, "31 00 1A 00 C8 00 00 00 FF 7F 90 01 00 00 00 00 00 00 05 01 41 00 72 00 69 00 61 00 6C 00"},
      {"XF", &xf, "E0 00 14 00 00 00 00 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20"},
      {"BOF globals", &globals, "09 08 10 00 00 06 05 00 A0 19 CD 07 C9 C0 00 00 06 03 00 00"},
      {"BOF sheet", &sheet, "09 08 10 00 00 06 10 00 A0 19 CD 07 C9 C0 00 00 06 03 00 00"},
      {"WINDOW1", &window1, "3D 00 12 00 78 00 78 00 1F 3B 54 24 38 00 00 00 00 00 01 00 58 02"},
      {"STYLE", &style, "93 02 04 00 00 80 00 FF"},
      {"BOUNDSHEET", &bound, "85 00 0E 00 F1 02 00 00 00 00 06 00 53 68 65 65 74 31"},
      {"INDEX", &index, "0B 02 18 00 00 00 00 00 28 00 00 00 2A 00 00 00 00 00 00 00 34 12 00 00 9A 78 56 00"},
      {"DIMENSIONS", &dims, "00 02 0E 00 28 00 00 00 2A 00 00 00 00 00 06 00 00 00"},
      {"ROW", &row, "08 02 10 00 FF FF 00 00 00 01 FF 00 00 00 00 00 00 00 00 00"},
      {"DBCELL", &dbcell, "D7 00 08 00 22 00 00 00 14 00 0E 00"},
      {"WINDOW2", &window2, "3E 02 12 00 B6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"},
      {"LABELSST", &label, "FD 00 0A 00 02 01 FF 00 00 00 05 04 03 00"},
      {"EOF", &eof, "0A 00 00 00"},
      {"NUMBER", &number, "03 02 0E 00 01 00 02 00 00 00 00 00 00 00 00 00 F8 3F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToHex(Emit(*c.record)), ToHex(Hex(c.bytes)));
  }
}

// A style with a name takes another form: xf, a two-byte count, a flags byte and the characters, 2
// + 2 + 1 + 4 = 9 bytes for "Mine".
TEST(BiffRecord, StylesAndStringsOfOtherForms) {
  CBiffStyle user;
  user.xf = 0x0010;
  user.name = CBiffUnicodeString::Narrow("Mine");
  EXPECT_EQ(ToHex(Emit(user)), ToHex(Hex("93 02 09 00 10 00 04 00 00 4D 69 6E 65")));
  CBiffUnicodeString rich = CBiffUnicodeString::Wide(u"中");
  rich.flags = 0x09;  // rich-text and phonetic bits are never written
  std::vector<uint8_t> out(rich.WrittenSize());
  rich.WriteTo(out.data());
  EXPECT_EQ(ToHex(out), ToHex(Hex("01 00 01 2D 4E")));
  CBiffBoundSheet empty;
  EXPECT_EQ(ToHex(Emit(empty)), ToHex(Hex("85 00 08 00 00 00 00 00 00 00 00 00")));
}

// Data longer than one record goes on in CONTINUE records of up to 8224
// bytes.
TEST(BiffRecord, LongDataIsSplitIntoContinueRecords) {
  // No data still gives one record with an empty body, and data that exactly fills its records,
  // such as 16448 = 2 * 8224, gets no empty record after it.
  struct Case {
    size_t size;
    std::vector<size_t> chunks;
  } cases[] = {{0, {0}}, {1, {1}}, {8224, {8224}}, {8225, {8224, 1}}, {16448, {8224, 8224}},
               {16449, {8224, 8224, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CBiffRecord record(0x1234);
    std::vector<uint8_t> data(c.size);
    // 253 doesn't divide 8224, so the second chunk begins with 8224 % 253 = 128 rather than 0, and
    // swapped or repeated chunks show up in joined.
    for (size_t i = 0; i < c.size; ++i) data[i] = static_cast<uint8_t>(i % 253);
    record.SetData(data);
    const std::vector<uint8_t> bytes = Emit(record);
    EXPECT_EQ(bytes.size(), 4 * c.chunks.size() + c.size);
    const std::vector<Chunk> chunks = Records(bytes);
    ASSERT_EQ(chunks.size(), c.chunks.size());
    std::vector<uint8_t> joined;
    for (size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].code, i == 0 ? 0x1234 : 0x003C);
      EXPECT_EQ(chunks[i].data.size(), c.chunks[i]);
      joined.insert(joined.end(), chunks[i].data.begin(), chunks[i].data.end());
    }
    EXPECT_EQ(joined, data);
  }
}

// Reads an SST as a reader does: a string continues after a record end with
// a fresh flags byte; a string header never straddles a record end.
std::vector<std::u16string> DecodeSst(const std::vector<Chunk>& chunks, uint32_t* total) {
  std::vector<std::u16string> out;
  size_t record = 0;
  size_t at = 8;
  const auto& first = chunks[0].data;
  *total = first[0] | first[1] << 8 | first[2] << 16 | static_cast<uint32_t>(first[3]) << 24;
  const uint32_t unique = first[4] | first[5] << 8 | first[6] << 16 | static_cast<uint32_t>(first[7]) << 24;
  for (uint32_t s = 0; s < unique; ++s) {
    // A string that ends flush with its record leaves the next one to start at offset 0 of the
    // following record, with a full header and no extra flags byte.
    if (at == chunks[record].data.size()) {
      ++record;
      at = 0;
    }
    const auto* d = &chunks[record].data;
    EXPECT_LE(at + 3, d->size()) << "header of string " << s << " straddles a record end";
    if (at + 3 > d->size()) return out;
    size_t count = (*d)[at] | (*d)[at + 1] << 8;
    bool wide = (*d)[at + 2] & 1;
    at += 3;
    std::u16string text;
    while (count > 0) {
      if (at == d->size()) {
        // 0xD800 to 0xDBFF are first halves of pairs, so a piece that ends with one has its second
        // half in the next record.
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
          ADD_FAILURE() << "string " << s << " breaks between the halves of a surrogate pair";
        }
        ++record;
        EXPECT_LT(record, chunks.size());
        if (record >= chunks.size()) return out;
        d = &chunks[record].data;
        EXPECT_EQ(chunks[record].code, 0x003C);
        // Each piece has its own width bit, so it is read again here rather than kept from the
        // header. The text starts after this byte, at offset 1.
        wide = (*d)[0] & 1;
        at = 1;
      }
      if (wide) {
        EXPECT_LE(at + 2, d->size()) << "a UTF-16 character is split";
        if (at + 2 > d->size()) return out;
        text.push_back(static_cast<char16_t>((*d)[at] | (*d)[at + 1] << 8));
        at += 2;
      } else {
        text.push_back((*d)[at]);
        at += 1;
      }
      --count;
    }
    out.push_back(text);
  }
  // Together these two checks show that nothing is left over after the last string.
  EXPECT_EQ(record + 1, chunks.size());
  EXPECT_EQ(at, chunks.back().data.size());
  return out;
}

// Runs through 26 characters from base, over and over. For 8-bit text base + 25 has to fit one
// byte, since the narrow string keeps one char for each unit.
CBiffUnicodeString Text(bool wide, size_t length, char16_t base) {
  std::u16string s;
  for (size_t i = 0; i < length; ++i) s.push_back(static_cast<char16_t>(base + i % 26));
  if (wide) return CBiffUnicodeString::Wide(s);
  return CBiffUnicodeString::Narrow(std::string(s.begin(), s.end()));
}

TEST(BiffSst, EmptyTable) {
  CBiffSst sst;
  EXPECT_EQ(ToHex(Emit(sst)), ToHex(Hex("FC 00 08 00 00 00 00 00 00 00 00 00")));
}

// A filler string leaves `left` bytes in the first record for the next one.
TEST(BiffSst, StringMeetingTheRecordEnd) {
  // In these cases a string is split with 12 bytes left but not with 11, although a three-byte
  // header and four UTF-16 characters would just fit; the record then stops at 8224 - 11 = 8213.
  // With 14 left, the header and five characters take 13, and the odd byte stays unused: 8223.
  struct Case {
    const char* name;
    size_t left;
    bool wide;
    size_t first_record;    // data bytes of the SST record itself
    std::string continue_head;  // first bytes of the CONTINUE
  } cases[] = {
      {"11 left: the string starts the CONTINUE", 11, true, 8213, "14 00 01 61 00"},
      {"12 left, UTF-16: header and 4 characters", 12, true, 8223, "01 65 00"},
      {"13 left, UTF-16: header and 5 characters", 13, true, 8224, "01 66 00"},
      {"14 left, UTF-16: one byte earlier", 14, true, 8223, "01 66 00"},
      {"12 left, 8-bit: header and 9 characters", 12, false, 8224, "00 6A 6B"},
      {"11 left, 8-bit", 11, false, 8213, "14 00 00 61 62"},
      {"exactly full", 43, true, 8224, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBiffSst sst;
    sst.total = 2;
    // Eight count bytes and a three-byte header come before the filler's text, so 8 + 3 + 8213 -
    // left = 8224 - left bytes are used.
    sst.strings = {Text(false, 8213 - c.left, u'A'), Text(c.wide, 20, u'a')};
    const std::vector<uint8_t> bytes = Emit(sst);
    const std::vector<Chunk> chunks = Records(bytes);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].code, 0x00FC);
    EXPECT_EQ(chunks[0].data.size(), c.first_record);
    if (c.continue_head.empty()) {
      EXPECT_EQ(chunks.size(), 1u);
    } else {
      ASSERT_EQ(chunks.size(), 2u);
      const std::vector<uint8_t> head = Hex(c.continue_head);
      EXPECT_EQ(ToHex(std::vector<uint8_t>(chunks[1].data.begin(), chunks[1].data.begin() + head.size())),
                ToHex(head));
    }
    uint32_t total = 0;
    const auto strings = DecodeSst(chunks, &total);
    EXPECT_EQ(total, 2u);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[1], Text(true, 20, u'a').wide);
  }
}

// `prefix`, then `units` UTF-16 units of U+1F600 surrogate pairs.
CBiffUnicodeString Pairs(const std::u16string& prefix, size_t units) {
  // Each pass of the loop adds two units, so an odd count is rounded up to whole pairs.
  std::u16string s = prefix;
  while (s.size() < prefix.size() + units) s += u"\U0001F600";
  return CBiffUnicodeString::Wide(s);
}

// Long strings run over several CONTINUE records, each beginning with the
// string's flags byte and carrying whole characters.
TEST(BiffSst, LongStringsSpanSeveralContinueRecords) {
  // The counts follow from the space in each record. Of 32767 UTF-16 characters the first record
  // holds 4106, as (8224 - 8 - 3) / 2 rounds down, and the other 28661 need seven CONTINUE records
  // of up to 4111, so eight in all. In 8 bits the pieces are 8213 and then up to 8223, which gives
  // four.
  struct Case {
    const char* name;
    std::vector<CBiffUnicodeString> strings;
    size_t records;  // 0: not counted
  } cases[] = {
      {"UTF-16 of 32767 characters", {Text(true, 32767, u'a')}, 8},
      {"8-bit of 32767 characters", {Text(false, 32767, u'a')}, 4},
      {"Chinese after a short one", {Text(false, 5, u'a'), Text(true, 20000, u'\u4E00')}, 5},
      {"many middling", std::vector<CBiffUnicodeString>(60, Text(true, 700, u'\u4E2D')), 0},
      {"mixed", {Text(true, 4110, u'a'), Text(false, 8300, u'b'), Text(true, 1, u'c'), Text(false, 16000, u'd')}, 0},
      // 4106 units fit the first record; a CONTINUE holds 4111 more.
      {"surrogate pairs, the second break inside a pair", {Pairs(u"", 16000)}, 0},
      {"surrogate pairs, the first break inside a pair", {Pairs(u"a", 16000)}, 0},
      {"surrogate pairs after a string leaving 13 bytes", {Text(false, 8200, u'a'), Pairs(u"", 10)}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBiffSst sst;
    sst.total = static_cast<uint32_t>(c.strings.size());
    sst.strings = c.strings;
    const std::vector<Chunk> chunks = Records(Emit(sst));
    if (c.records) {
      EXPECT_EQ(chunks.size(), c.records);
    }
    uint32_t total = 0;
    const auto strings = DecodeSst(chunks, &total);
    ASSERT_EQ(strings.size(), c.strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
      const auto& s = c.strings[i];
      EXPECT_EQ(strings[i], s.IsWide() ? s.wide : std::u16string(s.narrow.begin(), s.narrow.end())) << i;
    }
  }
}

}  // namespace
