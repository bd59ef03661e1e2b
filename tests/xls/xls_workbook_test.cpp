/*
 * Tests the workbook writer at three levels: the bytes of the record stream, the cells as xlrd
 * reads them back, and the behaviour of saving on a working or failing disk. The stream tests cut
 * the built stream into records with Records and pick them by code, then compare fields and
 * offsets. The xlrd tests fill a Book, which keeps the expected cells next to the workbook, save
 * it and pass both to the checking script. The saving tests count the files in the folder to prove
 * that no temporary file stays behind.
 */
#include "xls/xls_workbook.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/xls/xlrd_reader.h"

namespace {

// Reads a little-endian value; the caller makes sure that four bytes exist at `at`. The top byte
// is cast before the shift because a uint8_t promotes to int, where a shift by 24 could reach the
// sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// One record: a 4-byte header, holding code and length, and the data after it. size() counts the
// header, so offset + size() is where the next record starts.
struct Rec {
  uint16_t code;
  size_t offset;  // of the record header in the stream
  std::vector<uint8_t> data;
  size_t size() const { return 4 + data.size(); }
};

// Walks from header to header by the stored lengths. A header or body that would pass the end
// stops the walk, and the check after the loop then fails because `at` has not reached the end.
std::vector<Rec> Records(const std::vector<uint8_t>& s) {
  std::vector<Rec> out;
  size_t at = 0;
  while (at + 4 <= s.size()) {
    const size_t len = U16(s, at + 2);
    if (at + 4 + len > s.size()) break;
    out.push_back({U16(s, at), at, std::vector<uint8_t>(s.begin() + at + 4, s.begin() + at + 4 + len)});
    at += 4 + len;
  }
  EXPECT_EQ(at, s.size()) << "the stream ends inside a record";
  return out;
}

std::vector<Rec> OfCode(const std::vector<Rec>& records, uint16_t code) {
  std::vector<Rec> out;
  for (const Rec& r : records) {
    if (r.code == code) out.push_back(r);
  }
  return out;
}

// The records of sheet `n` (0-based): from its BOF to its EOF.
std::vector<Rec> SheetRecords(const std::vector<Rec>& records, int n) {
  std::vector<Rec> out;
  // The first BOF belongs to the workbook's global part and brings the counter to 0, so sheet n
  // starts at BOF number n + 1.
  int bof = -1;
  for (const Rec& r : records) {
    if (r.code == 0x0809) ++bof;
    if (bof == n + 1) out.push_back(r);
    if (bof == n + 1 && r.code == 0x000A) break;
  }
  return out;
}

// A failed build is reported but does not stop the caller, which then goes on with whatever the
// stream holds.
std::vector<uint8_t> Stream(CXlsWorkbook& book) {
  std::vector<uint8_t> s;
  EXPECT_TRUE(book.BuildStream(s)) << book.LastError();
  return s;
}

// A file that cannot be opened reads as empty, so comparisons of size or content fail on it.
std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts direct entries of the folder, subfolders included, without going into them.
size_t FilesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// Pins every record size and stored offset of the smallest useful workbook. A change in the size
// of any record before the sheet moves the offsets checked below.
TEST(XlsWorkbook, OneCellWorkbookIsLaidOutExactly) {
  CXlsWorkbook book;
  book.New(1);
  book.GetWorksheet(0)->Cell(0, 0)->SetWideString(u"a");
  const std::vector<uint8_t> s = Stream(book);
  ASSERT_EQ(s.size(), 885u);
  const std::vector<Rec> records = Records(s);
  // Pairs of record code and size with header. Everything before the sheet's BOF adds up to 20 +
  // 22 + 4 x 30 + 21 x 24 + 6 x 8 + 18 + 17 + 4 = 753 bytes.
  std::vector<std::pair<uint16_t, size_t>> want = {{0x0809, 20}, {0x003D, 22}};
  for (int i = 0; i < 4; ++i) want.push_back({0x0031, 30});
  for (int i = 0; i < 21; ++i) want.push_back({0x00E0, 24});
  for (int i = 0; i < 6; ++i) want.push_back({0x0293, 8});
  want.insert(want.end(), {{0x0085, 18}, {0x00FC, 17}, {0x000A, 4}, {0x0809, 20}, {0x020B, 24}, {0x0200, 18},
                           {0x0208, 20}, {0x00FD, 14}, {0x00D7, 10}, {0x023E, 22}, {0x000A, 4}});
  ASSERT_EQ(records.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(records[i].code, want[i].first) << i;
    EXPECT_EQ(records[i].size(), want[i].second) << i;
  }
  // Stored offsets must agree with real positions: the sheet entry points to the sheet's BOF at
  // 753, and the INDEX to the DBCELL at 753 + 20 + 24 + 18 + 20 + 14 = 849.
  const Rec bound = OfCode(records, 0x0085)[0];
  EXPECT_EQ(U32(bound.data, 0), 753u);
  EXPECT_EQ(OfCode(records, 0x0809)[1].offset, 753u);
  EXPECT_EQ(U32(OfCode(records, 0x020B)[0].data, 16), 849u);
  const Rec dbcell = OfCode(records, 0x00D7)[0];
  EXPECT_EQ(dbcell.offset, 849u);
  // 34 is the way back from the DBCELL to the first ROW: a ROW of 20 bytes and a cell record of
  // 14.
  EXPECT_EQ(dbcell.data, (std::vector<uint8_t>{34, 0, 0, 0, 0, 0}));
  // A text set as a wide string is stored with two bytes per character, even for a plain "a".
  EXPECT_EQ(OfCode(records, 0x00FC)[0].data,
            (std::vector<uint8_t>{0x01, 0, 0, 0, 0x01, 0, 0, 0, 0x01, 0x00, 0x01, 0x61, 0x00}));
  EXPECT_EQ(OfCode(records, 0x00FD)[0].data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(OfCode(records, 0x023E)[0].data[0], 0xB6);
  EXPECT_EQ(OfCode(records, 0x023E)[0].data[1], 0x06);

  std::vector<uint8_t> file;
  ASSERT_TRUE(book.SaveTo(file));
  // A 512-byte header and five sectors of 512. Sector n starts at 512 x (n + 1), so the directory
  // in sector 1 is at 1024, with entries of 128 bytes. The stream is shorter than 4096 bytes and
  // therefore lives in 64-byte mini sectors: 885 bytes need 14 of them.
  ASSERT_EQ(file.size(), 3072u);
  EXPECT_EQ(U32(file, 512 + 512 + 116), 2u);        // root: container from sector 2
  EXPECT_EQ(U32(file, 512 + 512 + 120), 14u * 64);  // 14 mini sectors
  EXPECT_EQ(U32(file, 512 + 4 * 2), 4u);            // container goes on in sector 4
  EXPECT_EQ(U32(file, 512 + 512 + 128 + 120), 885u);
  // Mini sectors 0-7 fill sector 2, 8-13 sector 4.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 512 * 3, file.begin() + 512 * 4),
            std::vector<uint8_t>(s.begin(), s.begin() + 512));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 512 * 5, file.begin() + 512 * 5 + 373),
            std::vector<uint8_t>(s.begin() + 512, s.end()));
}

// Each case fills a new one-sheet workbook and checks the parsed records of its stream. An ASSERT
// inside a lambda leaves only that lambda, so the following cases still run.
TEST(XlsWorkbook, RecordsFollowTheCells) {
  struct Case {
    const char* name;
    std::function<void(CXlsWorkbook&)> fill;
    std::function<void(const std::vector<Rec>&)> check;
  } cases[] = {
      {"equal texts share one entry",
       [](CXlsWorkbook& b) {
         b.GetWorksheet(0)->Cell(0, 0)->SetWideString(u"冻结");
         b.GetWorksheet(0)->Cell(3, 2)->SetWideString(u"冻结");
       },
       [](const std::vector<Rec>& r) {
         // The first count is of cells that use a text, the second of distinct texts: two cells
         // with one text give 2 and 1, and both cells refer to entry 0.
         const Rec sst = OfCode(r, 0x00FC)[0];
         EXPECT_EQ(U32(sst.data, 0), 2u);
         EXPECT_EQ(U32(sst.data, 4), 1u);
         const auto labels = OfCode(r, 0x00FD);
         ASSERT_EQ(labels.size(), 2u);
         EXPECT_EQ(U32(labels[0].data, 6), 0u);
         EXPECT_EQ(U32(labels[1].data, 6), 0u);
         EXPECT_EQ(U16(labels[1].data, 0), 3);
         EXPECT_EQ(U16(labels[1].data, 2), 2);
       }},
      {"rows 40 and 41 of 42",
       [](CXlsWorkbook& b) {
         b.GetWorksheet(0)->Cell(40, 1)->SetWideString(u"x");
         b.GetWorksheet(0)->Cell(41, 0)->SetWideString(u"y");
       },
       [](const std::vector<Rec>& r) {
         const auto sheet = SheetRecords(r, 0);
         // Rows are grouped in blocks of 32, counted from row 0. Rows 40 and 41 lie in block 1,
         // yet block 0 gets its entry too, so the INDEX has 16 + 2 x 4 = 24 bytes. The last row is
         // stored plus one: 42.
         const Rec index = OfCode(sheet, 0x020B)[0];
         EXPECT_EQ(index.data.size(), 24u);
         EXPECT_EQ(U32(index.data, 4), 40u);
         EXPECT_EQ(U32(index.data, 8), 42u);
         const auto dbcells = OfCode(sheet, 0x00D7);
         ASSERT_EQ(dbcells.size(), 2u);
         // A block without rows still has a DBCELL, with a zero distance and no row offsets.
         EXPECT_EQ(dbcells[0].data, (std::vector<uint8_t>{0, 0, 0, 0}));
         EXPECT_EQ(U32(index.data, 16), dbcells[0].offset);
         EXPECT_EQ(U32(index.data, 20), dbcells[1].offset);
         // Block 1: two ROWs, two cells; offsets 20 and the first row's 14.
         EXPECT_EQ(dbcells[1].data, (std::vector<uint8_t>{68, 0, 0, 0, 20, 0, 14, 0}));
         const Rec dims = OfCode(sheet, 0x0200)[0];
         EXPECT_EQ(U32(dims.data, 0), 40u);
         EXPECT_EQ(U32(dims.data, 4), 42u);
         EXPECT_EQ(U16(dims.data, 8), 0);
         EXPECT_EQ(U16(dims.data, 10), 2);
         EXPECT_EQ(OfCode(sheet, 0x0208).size(), 2u);
       }},
      {"cells (0,5) and (1,0)",
       [](CXlsWorkbook& b) {
         b.GetWorksheet(0)->Cell(0, 5)->SetWideString(u"x");
         b.GetWorksheet(0)->Cell(1, 0)->SetWideString(u"y");
       },
       [](const std::vector<Rec>& r) {
         const Rec dims = OfCode(r, 0x0200)[0];
         EXPECT_EQ(U16(dims.data, 8), 0);
         EXPECT_EQ(U16(dims.data, 10), 6);
         // Each ROW carries the column span of the whole sheet, 0 to 6, not that of its own cells:
         // row 1 has a cell in column 0 only.
         for (const Rec& row : OfCode(r, 0x0208)) {
           EXPECT_EQ(U16(row.data, 2), 0);
           EXPECT_EQ(U16(row.data, 4), 6);
           EXPECT_EQ(U16(row.data, 6), 255);
         }
       }},
      {"no cell",
       [](CXlsWorkbook&) {},
       [](const std::vector<Rec>& r) {
         // An empty sheet keeps room for one block offset, 16 + 4 = 20 bytes, though it has no
         // DBCELL to point to.
         EXPECT_EQ(OfCode(r, 0x020B)[0].data, std::vector<uint8_t>(20, 0));
         EXPECT_EQ(OfCode(r, 0x0200)[0].data, std::vector<uint8_t>(14, 0));
         EXPECT_TRUE(OfCode(r, 0x00D7).empty());
         EXPECT_TRUE(OfCode(r, 0x0208).empty());
         EXPECT_EQ(OfCode(r, 0x00FC)[0].data, std::vector<uint8_t>(8, 0));
       }},
      {"an empty text leaves the cell empty",
       [](CXlsWorkbook& b) {
         // Cell() alone extends the grid to row 2, and clearing the text does not shrink it. No
         // text, ROW or cell record is written, but block 0 still gets its DBCELL.
         CXlsCell* cell = b.GetWorksheet(0)->Cell(2, 3);
         cell->SetWideString(u"gone");
         cell->SetWideString(u"");
       },
       [](const std::vector<Rec>& r) {
         EXPECT_TRUE(OfCode(r, 0x00FD).empty());
         EXPECT_TRUE(OfCode(r, 0x0208).empty());
         EXPECT_EQ(OfCode(r, 0x00FC)[0].data, std::vector<uint8_t>(8, 0));
         EXPECT_EQ(U32(OfCode(r, 0x0200)[0].data, 4), 3u);  // the grid still grew
         EXPECT_EQ(OfCode(r, 0x00D7).size(), 1u);
       }},
      {"three rows of one block",
       [](CXlsWorkbook& b) {
         CXlsWorksheet* s = b.GetWorksheet(0);
         for (uint32_t r = 0; r < 3; ++r) {
           // Row r gets r + 1 cells, so the rows differ in length and a wrong running offset shows
           // up: the cells take 14, 28 and 42 bytes.
           for (uint32_t c = 0; c <= r; ++c) s->Cell(r, c)->SetWideString(u"t" + std::u16string(1, u'0' + c));
         }
       },
       [](const std::vector<Rec>& r) {
         const Rec dbcell = OfCode(r, 0x00D7)[0];
         // Back to the first ROW: 3 ROWs and 6 cells; then (3-1) x 20 and
         // the cell records of rows 0 and 1.
         EXPECT_EQ(dbcell.data, (std::vector<uint8_t>{144, 0, 0, 0, 40, 0, 14, 0, 28, 0}));
         EXPECT_EQ(OfCode(r, 0x0208)[0].offset, dbcell.offset - 144);
       }},
      {"second sheet",
       [](CXlsWorkbook& b) { ASSERT_NE(b.AddWorksheet(-1), nullptr); },
       [](const std::vector<Rec>& r) {
         const auto bounds = OfCode(r, 0x0085);
         ASSERT_EQ(bounds.size(), 2u);
         // The name follows 8 bytes of fixed fields, the first four of which are the offset of the
         // sheet's BOF.
         EXPECT_EQ(std::string(bounds[1].data.begin() + 8, bounds[1].data.end()), "Sheet2");
         const auto bofs = OfCode(r, 0x0809);
         // One BOF for the global part and one for each of the two sheets.
         ASSERT_EQ(bofs.size(), 3u);
         EXPECT_EQ(U32(bounds[0].data, 0), bofs[1].offset);
         EXPECT_EQ(U32(bounds[1].data, 0), bofs[2].offset);
         const auto windows = OfCode(r, 0x023E);
         // The two values differ in bit 0x0200 alone, which is set on the first sheet and not on
         // the added one.
         EXPECT_EQ(U16(windows[0].data, 0), 0x06B6);
         EXPECT_EQ(U16(windows[1].data, 0), 0x04B6);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXlsWorkbook book;
    book.New(1);
    c.fill(book);
    const std::vector<uint8_t> s = Stream(book);
    c.check(Records(s));
  }
}

// Valid cells run from (0, 0) to (65535, 255). A refused position must leave the grid as it was,
// whereas an accepted one creates its cell at once, even with nothing written to it. Rows() and
// Columns() give the highest index plus one, not the number of cells, which stays 1 here.
TEST(XlsWorkbook, CellsOutsideTheSheetAreRefused) {
  CXlsWorkbook book;
  book.New(1);
  CXlsWorksheet* sheet = book.GetWorksheet(0);
  EXPECT_EQ(sheet->Cell(65536, 0), nullptr);
  EXPECT_EQ(sheet->Cell(0, 256), nullptr);
  EXPECT_EQ(sheet->Rows(), 0u);
  EXPECT_EQ(sheet->Columns(), 0u);
  ASSERT_NE(sheet->Cell(65535, 255), nullptr);
  EXPECT_EQ(sheet->Rows(), 65536u);
  EXPECT_EQ(sheet->Columns(), 256u);
  EXPECT_EQ(sheet->Cells().size(), 1u);
  EXPECT_EQ(book.GetWorksheet(1), nullptr);
  EXPECT_EQ(book.GetWorksheet(-1), nullptr);
}

TEST(XlsWorkbook, SheetNames) {
  CXlsWorkbook book;
  book.New(2);
  ASSERT_EQ(book.SheetCount(), 2);
  EXPECT_EQ(book.AddWorksheet("Sheet1", -1), nullptr);
  EXPECT_EQ(book.AddWorksheet("", -1), nullptr);
  // A name may have 31 characters, so 32 are refused here and 31 are accepted below.
  EXPECT_EQ(book.AddWorksheet(std::string(32, 'n'), -1), nullptr);
  EXPECT_EQ(book.AddWorksheet("a/b", -1), nullptr);
  // With two sheets a new one can go to positions 0 to 2, or to the end with -1; 3 would leave a
  // gap.
  EXPECT_EQ(book.AddWorksheet("ok", 3), nullptr);
  // Excel takes names regardless of case and refuses quotes at either end.
  EXPECT_EQ(book.AddWorksheet("SHEET1", -1), nullptr);
  EXPECT_EQ(book.AddWorksheet("sheet2", -1), nullptr);
  EXPECT_EQ(book.AddWorksheet("'quoted", -1), nullptr);
  EXPECT_EQ(book.AddWorksheet("quoted'", -1), nullptr);
  EXPECT_EQ(book.SheetCount(), 2);
  // Inserting at the front moves the two older sheets up, and their Index() must follow.
  CXlsWorksheet* first = book.AddWorksheet(std::string(31, 'n'), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(book.GetWorksheet(1)->Index(), 1);
  EXPECT_EQ(book.GetWorksheet(2)->Index(), 2);
  // Generated names skip those in use, in any case: with 4 sheets "Sheet5"
  // is tried first, and "SHEET5" takes it.
  ASSERT_NE(book.AddWorksheet("SHEET5", -1), nullptr);
  ASSERT_NE(book.AddWorksheet(-1), nullptr);
  // A quote inside a name is fine; only the ends are refused.
  ASSERT_NE(book.AddWorksheet("it's", -1), nullptr);
  const auto bounds = OfCode(Records(Stream(book)), 0x0085);
  // Two sheets from New, three added by name and one with a generated name, which stands at index
  // 4.
  ASSERT_EQ(bounds.size(), 6u);
  EXPECT_EQ(std::string(bounds[4].data.begin() + 8, bounds[4].data.end()), "Sheet6");
}

// ---------------------------------------------------------------- xlrd

std::u16string Repeat(std::u16string_view unit, size_t count) {
  // The count is in UTF-16 units, not in repeats, and the last repeat is cut to fit: 8000 units of
  // an emoji are 4000 surrogate pairs, and an odd count would split the last one. The unit must
  // not be empty, or the loop never ends.
  std::u16string s;
  while (s.size() < count) s += unit;
  s.resize(count);
  return s;
}

// A workbook together with the content xlrd should find in it. The helpers write to both sides at
// once, so a sheet number must mean the same sheet in each.
struct Book {
  std::vector<CXlrdSheet> expected;
  CXlsWorkbook workbook;

  // Lists the sheets that New creates under their generated names, Sheet1, Sheet2 and so on, still
  // without cells.
  explicit Book(int sheets = 1) {
    workbook.New(sheets);
    for (int i = 0; i < sheets; ++i) {
      const std::string name = "Sheet" + std::to_string(i + 1);
      expected.push_back({std::u16string(name.begin(), name.end()), {}});
    }
  }
  // `read` is given only when the text comes back different from what was set, as for one cut at
  // the length limit; its default "-" means that both are the same.
  void Text(int sheet, uint32_t r, uint32_t c, const std::u16string& text, std::u16string read = u"-") {
    workbook.GetWorksheet(sheet)->Cell(r, c)->SetWideString(text);
    expected[static_cast<size_t>(sheet)].cells.push_back({r, c, read == u"-" ? text : read, false, 0});
  }
  // The expected text widens each byte to one UTF-16 unit, which is right for ASCII only.
  void Narrow(int sheet, uint32_t r, uint32_t c, const std::string& text) {
    workbook.GetWorksheet(sheet)->Cell(r, c)->SetNarrowString(text);
    expected[static_cast<size_t>(sheet)].cells.push_back({r, c, std::u16string(text.begin(), text.end()), false, 0});
  }
};

// A filler of 8-bit characters that leaves `left` bytes in the SST's first
// record, then the string under test.
void SstBoundary(Book& b, size_t left, bool wide_next) {
  // A full record has 8224 data bytes. The two counts take 8 and the header of the first string 3,
  // which leaves 8213 for its characters; a filler of 8213 - left thus ends `left` bytes before
  // the record does.
  b.Narrow(0, 0, 0, std::string(8213 - left, 'f'));
  if (wide_next) {
    // The string header takes 3 bytes and each unit 2. So 11 bytes hold the header and 4 units
    // exactly, 12 leave one byte over, 13 hold 5 units and 14 again leave one over.
    b.Text(0, 0, 1, Repeat(u"边界", 20));
  } else {
    b.Narrow(0, 0, 1, std::string(20, 'g'));
  }
  // If the string before it is split wrongly, this one is read from the wrong place.
  b.Text(0, 1, 0, u"after");
}

TEST(XlsWorkbookXlrd, EveryCellReadsBack) {
  // Without an interpreter the test fails here and prints how to get one; it is not skipped.
  ASSERT_EQ(XlrdUnavailableReason(), "");
  struct Case {
    const char* name;
    std::function<void(Book&)> fill;
    int sheets = 1;
  } cases[] = {
      {"empty workbook", [](Book&) {}},
      {"Chinese texts",
       [](Book& b) {
         const std::u16string texts[] = {u"统计分析数据", u"冻结时间(s)", u"不动次数", u"动物 1", u"全程",
                                         u"Immobility 潜伏期", u"条件性恐惧实验系统"};
         for (uint32_t r = 0; r < 7; ++r) {
           // Seven texts over 49 cells, so each text is shared by cells in different rows and
           // columns.
           for (uint32_t c = 0; c < 7; ++c) b.Text(0, r, c, texts[(r + c) % 7]);
         }
       }},
      {"several sheets",
       [](Book& b) {
         // The new sheet goes to position 1 on both sides before any text is set. From then on
         // number 1 is the new sheet, and the former sheets 1 and 2 are 2 and 3.
         ASSERT_NE(b.workbook.AddWorksheet("数据", 1), nullptr);
         b.expected.insert(b.expected.begin() + 1, CXlrdSheet{u"数据", {}});
         b.Text(0, 0, 0, u"first");
         b.Text(1, 2, 3, u"第二");
         b.Text(2, 1, 1, u"first");
         b.Text(3, 9, 9, u"last");
       },
       3},
      {"strings spanning CONTINUE records",
       [](Book& b) {
         // 12000 UTF-16 units are 24000 bytes, more than two full records of 8224, so this one
         // string needs several CONTINUE records. The next ones repeat this with 8-bit text, with
         // ASCII set as wide text and with the longest text a cell keeps.
         b.Text(0, 0, 0, Repeat(u"长文本", 12000));
         b.Narrow(0, 0, 1, std::string(20000, 'n'));
         b.Text(0, 1, 0, Repeat(u"ab", 9000));
         b.Text(0, 1, 1, u"short");
         b.Text(0, 2, 5, Repeat(u"续", 32767));
       }},
      {"surrogate pairs across CONTINUE records",
       [](Book& b) {
         b.Text(0, 0, 0, Repeat(u"\U0001F600", 8000));
         // The leading "a" shifts every pair by one unit compared with the string above, so that
         // record ends meet the pairs at another position.
         b.Text(0, 0, 1, u"a" + Repeat(u"\U0001F60A", 8000));
         b.Text(0, 1, 0, u"after");
       }},
      {"record of exactly 8224 data bytes", [](Book& b) { b.Narrow(0, 0, 0, std::string(8213, 'x')); }},
      {"record of 8225 data bytes", [](Book& b) { b.Narrow(0, 0, 0, std::string(8214, 'x')); }},
      {"11 bytes left before UTF-16", [](Book& b) { SstBoundary(b, 11, true); }},
      {"12 bytes left before UTF-16 (even)", [](Book& b) { SstBoundary(b, 12, true); }},
      {"13 bytes left before UTF-16", [](Book& b) { SstBoundary(b, 13, true); }},
      {"14 bytes left before UTF-16 (even)", [](Book& b) { SstBoundary(b, 14, true); }},
      {"11 bytes left before 8-bit", [](Book& b) { SstBoundary(b, 11, false); }},
      {"12 bytes left before 8-bit", [](Book& b) { SstBoundary(b, 12, false); }},
      {"255 and 256 characters",
       [](Book& b) {
         // 256 is the first length that does not fit in one byte.
         b.Text(0, 0, 0, Repeat(u"字", 255));
         b.Text(0, 0, 1, Repeat(u"字", 256));
         b.Narrow(0, 1, 0, std::string(255, 'c'));
         b.Narrow(0, 1, 1, std::string(256, 'c'));
       }},
      {"row 65535, column 255",
       [](Book& b) {
         // The cells are created out of row order, the last corner first, but have to be written
         // in order.
         b.Text(0, 65535, 255, u"角落");
         b.Text(0, 0, 0, u"origin");
         b.Text(0, 40000, 3, u"middle");
       }},
      {"10000 cells",
       [](Book& b) {
         for (uint32_t r = 0; r < 100; ++r) {
           for (uint32_t c = 0; c < 100; ++c) {
             // Every third diagonal shares one text and the other cells have texts that vary with
             // row and column, which mixes repeated and new entries.
             const std::u16string text = (r + c) % 3 == 0 ? u"相同" : u"行" + Repeat(u"x", r % 7) + u"列" +
                                                                       std::u16string(1, u'A' + c % 26);
             b.Text(0, r, c, text);
           }
         }
       }},
      {"text cut at 32767 characters",
       [](Book& b) {
         // The second cell has 32766 letters before an emoji of two units. Only its first half
         // would fit within 32767, so the text is expected to end after the letters.
         b.Text(0, 0, 0, Repeat(u"截", 40000), Repeat(u"截", 32767));
         // A surrogate pair at the cut is not split.
         b.Text(0, 1, 0, Repeat(u"a", 32766) + u"\U0001F600" + u"b", Repeat(u"a", 32766));
       }},
      {"numbers",
       [](Book& b) {
         // Text() records text cells only, so the numbers are entered in the expected list by
         // hand. The "42" below was set as text and must not come back as a number.
         b.workbook.GetWorksheet(0)->Cell(0, 0)->SetInteger(-123456);
         b.workbook.GetWorksheet(0)->Cell(0, 1)->SetReal(0.1);
         b.expected[0].cells.push_back({0, 0, u"", true, -123456});
         b.expected[0].cells.push_back({0, 1, u"", true, 0.1});
         b.Text(0, 1, 0, u"42");
       }},
  };
  CTempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book book(c.sheets);
    c.fill(book);
    // Each case has its own file name, so the expected data written beside it does not mix with
    // that of another case.
    const auto path = dir / ("case" + std::to_string(n++) + ".xls");
    // A failed save ends the whole test, while a difference found by xlrd is reported and the next
    // case goes on.
    ASSERT_TRUE(book.workbook.SaveAs(path)) << book.workbook.LastError();
    const CXlrdResult result = CheckCellsWithXlrd(path, book.expected);
    EXPECT_TRUE(result.ok) << result.output;
  }
}

// Saving twice gives the same file; the views are not changed by a save.
TEST(XlsWorkbookXlrd, SavingAgainGivesTheSameFile) {
  Book book;
  book.Text(0, 0, 0, u"一");
  book.Text(0, 5, 2, u"二");
  std::vector<uint8_t> first, second;
  ASSERT_TRUE(book.workbook.SaveTo(first));
  ASSERT_TRUE(book.workbook.SaveTo(second));
  EXPECT_EQ(first, second);
  CTempDir dir;
  ASSERT_TRUE(book.workbook.SaveAs(dir / "a.xls"));
  // Saving to a path must give the same bytes as saving to memory.
  EXPECT_EQ(ReadFile(dir / "a.xls"), first);
  const CXlrdResult result = CheckCellsWithXlrd(dir / "a.xls", book.expected);
  EXPECT_TRUE(result.ok) << result.output;
}

// ---------------------------------------------------------------- saving

TEST(XlsWorkbookSave, ReplacesAnExistingFileWhole) {
  CTempDir dir;
  const auto path = dir / "表格.xls";
  // The old file is far longer than the new one, so a write over it in place without truncation
  // would leave a tail and a size other than 3072.
  WriteBytes(path, std::vector<uint8_t>(100000, 0xAB));
  CXlsWorkbook book;
  book.New(1);
  book.GetWorksheet(0)->Cell(0, 0)->SetWideString(u"a");
  ASSERT_TRUE(book.SaveAs(path)) << book.LastError();
  EXPECT_EQ(ReadFile(path).size(), 3072u);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// A file name at the 255-byte limit of a name (83 Chinese characters and
// "12.xls") can be saved, so the temporary name must not be longer.
TEST(XlsWorkbookSave, TakesAFileNameOfTheLongestLength) {
  CTempDir dir;
  std::string name;
  for (int i = 0; i < 83; ++i) name += "冻";
  name += "12.xls";
  // Each of the 83 characters takes three bytes in UTF-8: 83 x 3 + 6 = 255.
  ASSERT_EQ(name.size(), 255u);
  CXlsWorkbook book;
  book.New(1);
  book.GetWorksheet(0)->Cell(0, 0)->SetWideString(u"a");
  ASSERT_TRUE(book.SaveAs(dir / name)) << book.LastError();
  EXPECT_EQ(ReadFile(dir / name).size(), 3072u);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(XlsWorkbookSave, ReportsAFolderThatCannotTakeTheFile) {
  CTempDir dir;
  CXlsWorkbook book;
  book.New(1);
  // Two ways to fail: a parent folder that does not exist, and a target that is itself a folder
  // and must survive.
  EXPECT_FALSE(book.SaveAs(dir / "missing" / "a.xls"));
  EXPECT_FALSE(book.LastError().empty());
  std::filesystem::create_directory(dir / "taken");
  EXPECT_FALSE(book.SaveAs(dir / "taken"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
  // The one entry is the folder "taken"; a leftover temporary file would make it two.
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

// A disk that fills up mid-write: the file size limit makes the write fail
// part way, as ENOSPC would. The save fails, the old file stays, and no
// partial file is left.
TEST(XlsWorkbookSave, AWriteFailingPartWayIsReportedAndLeavesNoPartialFile) {
  CTempDir dir;
  const auto path = dir / "a.xls";
  const std::vector<uint8_t> old(1000, 0x5A);
  WriteBytes(path, old);
  CXlsWorkbook book;
  book.New(1);
  // Row r has r + 2 units and no two rows are equal, so none of the text is shared: 20300 units or
  // 40600 bytes, well above the limit set below.
  for (uint32_t r = 0; r < 200; ++r) book.GetWorksheet(0)->Cell(r, 0)->SetWideString(u"行" + std::u16string(1, u'0' + r % 10) + std::u16string(r, u'x'));

  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, a write beyond the limit fails
  // with an error that SaveAs can report.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  small.rlim_cur = 8192;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, because limit and signal handler apply to the whole
  // process and have to be restored before anything else writes a file.
  const bool saved_ok = book.SaveAs(path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved_ok);
  EXPECT_FALSE(book.LastError().empty());
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
  // The workbook stays usable after a failed save.
  ASSERT_TRUE(book.SaveAs(path)) << book.LastError();  // room again
  EXPECT_GT(ReadFile(path).size(), 8192u);
}

// The same on a real full disk: a tmpfs too small for the new workbook.
TEST(XlsWorkbookSave, AFullDiskIsReportedAndKeepsThePreviousFile) {
  CSmallDisk disk(16 * 1024);
  KELVORA_NEED_SMALL_DISK(disk);
  const auto path = disk / "a.xls";
  const std::vector<uint8_t> old(1000, 0x5A);
  WriteBytes(path, old);
  CXlsWorkbook book;
  book.New(1);
  // The texts repeat every 50 rows, so the size comes mostly from the records: 400 rows of 20 + 14
  // bytes are 13600, and the 50 distinct texts add 4550. Together that is more than the 16384
  // bytes of the disk.
  for (uint32_t r = 0; r < 400; ++r)
    book.GetWorksheet(0)->Cell(r, 0)->SetWideString(u"行" + std::u16string(r % 50 + 20, u'0' + r % 10));
  EXPECT_FALSE(book.SaveAs(path));
  EXPECT_FALSE(book.LastError().empty());
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(FilesIn(disk.path()), 1u) << "no partial file is left";
}

}  // namespace
