/*
 * Checks the compound files that CCompoundFile builds, by reading header fields, FAT entries and
 * directory entries from the image at fixed offsets, and by having xlrd read streams back as an
 * independent reader. The offset helpers build on each other: Fat finds its sector through the
 * header's table, and Entry takes the directory to start at sector 1. Stream contents mostly come
 * from Pattern, so that a misplaced sector shows. A file is opened with CreateInMemory or Create,
 * then gets its entries from MakeFile, and only then can WriteFile fill them.
 */
#include "xls/compound_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/xls/xlrd_reader.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Byte offset of sector n in the file.
size_t Sector(uint32_t n) { return 512 + 512 * size_t{n}; }
// A FAT sector holds 128 four-byte entries, and the header lists the FAT sectors from offset 76.
// Entry 129 is thus entry 1 of the sector named at offset 80. The header has 109 slots, so i must
// stay below 109 * 128 = 13952.
uint32_t Fat(const std::vector<uint8_t>& b, uint32_t i) { return U32(b, Sector(U32(b, 76 + 4 * (i / 128))) + 4 * (i % 128)); }
// Four entries of 128 bytes fill a sector. An index of 4 or more is right only while the
// directory's sectors follow one another from sector 1 on.
size_t Entry(uint32_t i) { return Sector(1) + 128 * size_t{i}; }

// i * 7 alone repeats every 256 bytes and would make all full sectors alike; i / 251 breaks that
// up. Byte 0 is 1, while byte 512 is 3584 + 2 + 1, which is 3 in a byte.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251 + 1);
  return data;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> OneStreamFile(const std::vector<uint8_t>& data) {
  CCompoundFile file;
  file.CreateInMemory();
  EXPECT_EQ(file.MakeFile("Workbook"), kCfOk);
  EXPECT_EQ(file.WriteFile("Workbook", data.data(), data.size()), kCfOk);
  return file.Image();
}

void ExpectReadBack(const std::vector<uint8_t>& image, const std::string& name, const std::vector<uint8_t>& data) {
  CTempDir dir;
  WriteBytes(dir / "file.cfb", image);
  const CXlrdResult result = CheckStreamWithXlrd(dir / "file.cfb", name, data);
  EXPECT_TRUE(result.ok) << result.output;
}

TEST(CompoundFile, HeaderAndRootEntryOfAnEmptyFile) {
  CCompoundFile file;
  file.CreateInMemory();
  const std::vector<uint8_t>& b = file.Image();
  ASSERT_EQ(b.size(), 1536u);  // header, FAT, directory
  const std::vector<uint8_t> head = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), head);
  for (int i = 8; i < 24; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(U16(b, 24), 0x003B);
  EXPECT_EQ(U16(b, 26), 0x0003);
  EXPECT_EQ(U16(b, 28), 0xFFFE);
  EXPECT_EQ(U16(b, 30), 9);
  EXPECT_EQ(U32(b, 32), 6u);
  EXPECT_EQ(U32(b, 36), 0u);
  EXPECT_EQ(U32(b, 40), 0u);
  EXPECT_EQ(U32(b, 44), 1u);
  EXPECT_EQ(U32(b, 48), 1u);
  EXPECT_EQ(U32(b, 52), 0u);
  EXPECT_EQ(U32(b, 56), 4096u);
  EXPECT_EQ(U32(b, 60), 0xFFFFFFFEu);
  EXPECT_EQ(U32(b, 64), 0u);
  EXPECT_EQ(U32(b, 68), 0xFFFFFFFEu);
  EXPECT_EQ(U32(b, 72), 0u);
  EXPECT_EQ(U32(b, 76), 0u);
  for (int i = 1; i < 109; ++i) EXPECT_EQ(U32(b, 76 + 4 * i), 0xFFFFFFFFu) << i;
  // The FAT has an entry for its own sector too, with a mark of its own, 0xFFFFFFFD. The directory
  // in sector 1 is a chain of one, so its entry is the end mark.
  EXPECT_EQ(Fat(b, 0), 0xFFFFFFFDu);
  EXPECT_EQ(Fat(b, 1), 0xFFFFFFFEu);
  for (uint32_t i = 2; i < 128; ++i) EXPECT_EQ(Fat(b, i), 0xFFFFFFFFu) << i;

  const std::u16string root = u"Root Entry";
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(U16(b, Entry(0) + 2 * i), i < root.size() ? root[i] : 0) << i;
  EXPECT_EQ(U16(b, Entry(0) + 64), 22);
  EXPECT_EQ(b[Entry(0) + 66], 5);
  EXPECT_EQ(b[Entry(0) + 67], 1);
  EXPECT_EQ(U32(b, Entry(0) + 68), 0xFFFFFFFFu);
  EXPECT_EQ(U32(b, Entry(0) + 72), 0xFFFFFFFFu);
  EXPECT_EQ(U32(b, Entry(0) + 76), 0xFFFFFFFFu);
  EXPECT_EQ(U32(b, Entry(0) + 116), 0xFFFFFFFEu);
  EXPECT_EQ(U32(b, Entry(0) + 120), 0u);
  for (size_t i = Entry(1); i < Sector(2); ++i) ASSERT_EQ(b[i], 0) << i;
}

// The layouts of single-stream files: mini stream below 4096 bytes, sectors
// from 4096 on.
TEST(CompoundFile, SingleStreamLayouts) {
  // File sizes are the header, FAT and directory, 1536 bytes, plus whole sectors. 885 bytes need
  // 14 mini sectors, or 896 bytes, so two container sectors and the mini FAT are added: 3072. At
  // 4096 the stream has eight sectors and no mini FAT, so the file is smaller than at 4095. 64512
  // bytes are 126 sectors, which with the FAT and directory use up all 128 entries of one FAT
  // sector.
  struct Case {
    size_t stream;
    size_t file;
  } cases[] = {{1, 2560}, {300, 2560}, {512, 2560}, {513, 3072}, {885, 3072}, {4095, 6144},
               {4096, 5632}, {4097, 6144}, {64512, 66048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    const std::vector<uint8_t> data = Pattern(c.stream);
    const std::vector<uint8_t> b = OneStreamFile(data);
    ASSERT_EQ(b.size(), c.file);
    EXPECT_EQ(U16(b, Entry(1) + 64), 18);  // "Workbook" and its terminator
    EXPECT_EQ(b[Entry(1) + 66], 2);
    EXPECT_EQ(U32(b, Entry(0) + 76), 1u);  // root's child
    EXPECT_EQ(U32(b, Entry(1) + 68), 0xFFFFFFFFu);
    EXPECT_EQ(U32(b, Entry(1) + 72), 0xFFFFFFFFu);
    EXPECT_EQ(U32(b, Entry(1) + 120), c.stream);
    for (size_t i = Entry(2); i < Sector(2); ++i) ASSERT_EQ(b[i], 0) << i;
    if (c.stream < 4096) {
      const uint32_t w = static_cast<uint32_t>((c.stream + 63) / 64);
      const uint32_t containers = (64 * w + 511) / 512;
      EXPECT_EQ(U32(b, 60), 3u);
      EXPECT_EQ(U32(b, 64), 1u);
      EXPECT_EQ(U32(b, Entry(0) + 116), 2u);
      EXPECT_EQ(U32(b, Entry(0) + 120), 64 * w);
      // This start counts mini sectors, so 0 is the first of those and not the FAT sector.
      EXPECT_EQ(U32(b, Entry(1) + 116), 0u);
      // Sector 3 holds the mini FAT, so the container chain jumps from 2 to 4 and then runs on.
      // With eight containers it ends at sector 10 = containers + 2.
      EXPECT_EQ(Fat(b, 2), containers > 1 ? 4u : 0xFFFFFFFEu);
      EXPECT_EQ(Fat(b, 3), 0xFFFFFFFEu);
      for (uint32_t s = 4; s < containers + 2; ++s) EXPECT_EQ(Fat(b, s), s + 1) << s;
      if (containers > 1) {
        EXPECT_EQ(Fat(b, containers + 2), 0xFFFFFFFEu);
      }
      for (uint32_t s = containers + 3; s < 128; ++s) ASSERT_EQ(Fat(b, s), 0xFFFFFFFFu) << s;
      for (uint32_t i = 0; i < 128; ++i) {
        const uint32_t want = i + 1 < w ? i + 1 : i + 1 == w ? 0xFFFFFFFE : 0xFFFFFFFF;
        ASSERT_EQ(U32(b, Sector(3) + 4 * i), want) << i;
      }
      // The mini sectors in container order: sector 2, then 4 onwards.
      for (size_t i = 0; i < c.stream; ++i) {
        const size_t in_container = i;
        const uint32_t k = static_cast<uint32_t>(in_container / 512);
        // Byte 600 lies in container k = 1, which is sector 4, at offset 88.
        const size_t at = Sector(k == 0 ? 2 : k + 3) + in_container % 512;
        ASSERT_EQ(b[at], data[i]) << i;
      }
    } else {
      EXPECT_EQ(U32(b, 60), 0xFFFFFFFEu);
      EXPECT_EQ(U32(b, 64), 0u);
      EXPECT_EQ(U32(b, Entry(0) + 116), 0xFFFFFFFEu);
      EXPECT_EQ(U32(b, Entry(0) + 120), 0u);
      EXPECT_EQ(U32(b, Entry(1) + 116), 2u);
      const uint32_t n = static_cast<uint32_t>((c.stream + 511) / 512);
      for (uint32_t s = 2; s < n + 1; ++s) EXPECT_EQ(Fat(b, s), s + 1) << s;
      EXPECT_EQ(Fat(b, n + 1), 0xFFFFFFFEu);
      for (size_t i = 0; i < c.stream; ++i) ASSERT_EQ(b[Sector(2) + i], data[i]) << i;
      for (size_t i = Sector(2) + c.stream; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
    }
    ExpectReadBack(b, "Workbook", data);
  }
}

// Each FAT sector sits at the first index it describes, so the second one is sector 128. Sectors 2
// to 127 hold the first 126 sectors of the stream, and the last two go to 129 and 130.
TEST(CompoundFile, LongStreamStepsOverTheSecondFatSector) {
  const std::vector<uint8_t> data = Pattern(127 * 512 + 100);  // 128 sectors
  const std::vector<uint8_t> b = OneStreamFile(data);
  EXPECT_EQ(U32(b, 44), 2u);
  EXPECT_EQ(U32(b, 80), 128u);
  EXPECT_EQ(Fat(b, 127), 129u);
  EXPECT_EQ(Fat(b, 128), 0xFFFFFFFDu);
  EXPECT_EQ(Fat(b, 129), 130u);
  EXPECT_EQ(Fat(b, 130), 0xFFFFFFFEu);
  EXPECT_EQ(b.size(), Sector(131));
  ExpectReadBack(b, "Workbook", data);
}

// Past 109 FAT sectors the FAT sectors are listed in DIFAT sectors.
TEST(CompoundFile, VeryLongStreamGetsADifatSector) {
  const std::vector<uint8_t> data = Pattern(14000 * 512);
  const std::vector<uint8_t> b = OneStreamFile(data);
  const uint32_t fat_sectors = U32(b, 44);
  EXPECT_EQ(fat_sectors, 111u);  // 14000 stream sectors need 111 FAT sectors
  ASSERT_EQ(U32(b, 72), 1u);
  const uint32_t difat = U32(b, 68);
  EXPECT_EQ(difat, 109u * 128 + 1);  // right after the 110th FAT sector
  for (uint32_t k = 0; k < 109; ++k) ASSERT_EQ(U32(b, 76 + 4 * k), 128 * k) << k;
  EXPECT_EQ(U32(b, Sector(difat)), 109u * 128);
  EXPECT_EQ(U32(b, Sector(difat) + 4), 110u * 128);
  for (uint32_t j = 2; j < 127; ++j) ASSERT_EQ(U32(b, Sector(difat) + 4 * j), 0xFFFFFFFFu) << j;
  EXPECT_EQ(U32(b, Sector(difat) + 508), 0xFFFFFFFEu);
  // FAT entries of the DIFAT sector and of FAT sector 110, read through it.
  auto fat = [&](uint32_t i) {
    // Fat reads only the header's slots, so this lambda turns to the DIFAT sector once k reaches
    // 109: entry 14080 gives k = 110 and slot 1 there.
    const uint32_t k = i / 128;
    const uint32_t where = k < 109 ? U32(b, 76 + 4 * k) : U32(b, Sector(difat) + 4 * (k - 109));
    return U32(b, Sector(where) + 4 * (i % 128));
  };
  EXPECT_EQ(fat(difat), 0xFFFFFFFCu);
  EXPECT_EQ(fat(110 * 128), 0xFFFFFFFDu);
  EXPECT_EQ(fat(difat - 2), difat + 1);  // the stream steps over both
  ExpectReadBack(b, "Workbook", data);
}

TEST(CompoundFile, PathErrors) {
  CCompoundFile file;
  file.CreateInMemory();
  const std::string name31(31, 'a');
  // The cases run in order on one file and build on each other: a name is taken because an earlier
  // case made it, and storages named in a path are created on the way. A name of 31 characters and
  // its terminator fill the 32 units of the name field, so 32 characters are too many.
  struct Case {
    const char* name;
    std::string path;
    int code;
  } cases[] = {
      {"31 characters", name31, kCfOk},
      {"32 characters", std::string(32, 'b'), kCfNameTooLong},
      {"taken", name31, kCfNameTaken},
      {"trailing separator", "Workbook\\", kCfEmptyName},
      {"only a separator", "\\", kCfEmptyName},
      {"Chinese name", "工作簿", kCfOk},
      {"in a new storage", "Store\\Inner\\Data", kCfOk},
      {"storage name taken", "Store", kCfNameTaken},
      {"from the root", "\\Store\\Inner\\More", kCfOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file.MakeFile(c.path), c.code);
  }
  const uint8_t byte = 1;
  EXPECT_EQ(file.WriteFile("Missing", &byte, 1), kCfNoEntry);
  EXPECT_EQ(file.WriteFile("Store", &byte, 1), kCfNoEntry);  // a storage
  EXPECT_EQ(file.WriteFile("Nowhere\\Data", &byte, 1), kCfNoEntry);
  EXPECT_EQ(file.ChangeDirectory("Missing"), kCfNoDirectory);
  EXPECT_EQ(file.ChangeDirectory(u"Store\\Inner"), kCfOk);
  EXPECT_EQ(file.ChangeDirectory(u"Nope"), kCfNoDirectory);  // stays in Inner
  // Finds Data only if the failed change above left the current directory at Store\Inner.
  EXPECT_EQ(file.WriteFile("Data", &byte, 1), kCfOk);
  EXPECT_EQ(file.ChangeDirectory(u".."), kCfOk);
  EXPECT_EQ(file.ChangeDirectory(u"Inner"), kCfOk);
  EXPECT_EQ(file.ChangeDirectory(u"\\"), kCfOk);
  EXPECT_EQ(file.ChangeDirectory(u".."), kCfOk);  // the root stays the root
  EXPECT_EQ(file.ChangeDirectory(u"Store"), kCfOk);
}

// Several streams, in storages and beside each other, in a directory of
// several sectors, each read back by xlrd through the directory tree.
TEST(CompoundFile, ManyStreamsReadBack) {
  CCompoundFile file;
  file.CreateInMemory();
  struct Stream {
    std::string path;  // "\" separated
    std::string name;  // as xlrd names it
    size_t size;
  } streams[] = {
      {"Workbook", "Workbook", 885},     {"B", "B", 5000},
      {"Longer name", "Longer name", 64}, {"A\\Inner", "A/Inner", 100},
      {"A\\Z", "A/Z", 4096},             {"A\\Deep\\Leaf", "A/Deep/Leaf", 3000},
      {"C1", "C1", 0},                   {"C2", "C2", 200},
      {"Mini2", "Mini2", 4090},
  };
  for (const Stream& s : streams) ASSERT_EQ(file.MakeFile(s.path), kCfOk) << s.path;
  for (const Stream& s : streams) {
    // Adding the path length gives each stream a length of its own and keeps C1 from being empty:
    // it gets 2 bytes. Mini2 becomes 4095 bytes, the longest that stays in the mini stream.
    const std::vector<uint8_t> data = Pattern(s.size + s.path.size());
    ASSERT_EQ(file.WriteFile(s.path, data.data(), data.size()), kCfOk) << s.path;
  }
  // Entries are ordered by name length, then by code units.
  const std::vector<uint8_t>& b = file.Image();
  EXPECT_EQ(U16(b, Entry(1) + 64), 4);  // "A"
  EXPECT_EQ(U16(b, Entry(2) + 64), 4);  // "B"
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.path);
    ExpectReadBack(b, s.name, Pattern(s.size + s.path.size()));
  }
}

// A file of 512-byte sectors may not pass 2 GiB; such a stream is refused
// before any of its bytes is read, and the file is left as it was.
TEST(CompoundFile, StreamsOf2GiBAreRefused) {
  CCompoundFile file;
  file.CreateInMemory();
  ASSERT_EQ(file.MakeFile("Workbook"), kCfOk);
  const std::vector<uint8_t> before = file.Image();
  const uint8_t byte = 1;
  // 0x80000000 is 2 GiB exactly, so the limit itself is already refused. Only one byte stands
  // behind the pointer, and a copy of that size would run far past it.
  EXPECT_EQ(file.WriteFile("Workbook", &byte, size_t{0x80000000}), kCfTooLarge);
  EXPECT_EQ(file.Image(), before);
  EXPECT_EQ(file.WriteFile("Workbook", &byte, 1), kCfOk);
}

// A storage has a start of 0, but a stream without data starts with the end-of-chain mark, so the
// two kinds of empty entry must be written differently.
TEST(CompoundFile, StorageEntriesHaveZeroStartAndSize) {
  CCompoundFile file;
  file.CreateInMemory();
  ASSERT_EQ(file.MakeFile("S\\Data"), kCfOk);
  const std::vector<uint8_t>& b = file.Image();
  ASSERT_EQ(b[Entry(1) + 66], 1);  // "S", a storage
  EXPECT_EQ(U32(b, Entry(1) + 116), 0u);
  EXPECT_EQ(U32(b, Entry(1) + 120), 0u);
  ASSERT_EQ(b[Entry(2) + 66], 2);  // "Data", an empty stream
  EXPECT_EQ(U32(b, Entry(2) + 116), 0xFFFFFFFEu);
}

// Finds `name` among the root's children the way a reader searches the
// sibling tree: shorter names first, then by upper-case form (the names here
// are ASCII). Returns the entry index, or -1.
int64_t LookUpInTree(const std::vector<uint8_t>& b, const std::u16string& name) {
  auto upper = [](std::u16string s) {
    for (char16_t& c : s) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 0x20);
    }
    return s;
  };
  const std::u16string key = upper(name);
  uint32_t at = U32(b, Entry(0) + 76);
  // The cap makes a loop in the links end as not found instead of running for ever.
  for (int steps = 0; at != 0xFFFFFFFF && steps < 100; ++steps) {
    std::u16string here;
    // The length field counts bytes with the terminator, which i + 2 leaves out: a length of 6
    // gives the units at 0 and 2.
    for (size_t i = 0; i + 2 < U16(b, Entry(at) + 64); i += 2) here.push_back(U16(b, Entry(at) + i));
    const std::u16string other = upper(here);
    if (key.size() == other.size() && key == other) return at;
    // Length decides before letters: a search for "z" goes left at "ax". Offset 68 is the left
    // link and 72 the right.
    const bool left = key.size() != other.size() ? key.size() < other.size() : key < other;
    at = U32(b, Entry(at) + (left ? 68 : 72));
  }
  return -1;
}

// Names whose order differs between code units and upper case ("_" lies
// between "Z" and "a") are all found by a search along the sibling links.
TEST(CompoundFile, SiblingsFollowTheFormatsNameOrder) {
  CCompoundFile file;
  file.CreateInMemory();
  // By code unit "_x" comes before "ax" (5F before 61), but in upper case "AX" comes first (41
  // before 5F). A tree built by code units could send the search down the wrong side.
  const std::u16string names[] = {u"_x", u"ax", u"B", u"a", u"Q1", u"q2", u"~", u"_", u"z", u"Workbook", u"m_n", u"M1"};
  for (const std::u16string& n : names) ASSERT_EQ(file.MakeFile(n), kCfOk);
  for (const std::u16string& n : names) {
    SCOPED_TRACE(std::string(n.begin(), n.end()));
    const int64_t at = LookUpInTree(file.Image(), n);
    ASSERT_GT(at, 0);
    EXPECT_EQ(U16(file.Image(), Entry(static_cast<uint32_t>(at)) + 64), (n.size() + 1) * 2);
    EXPECT_EQ(U16(file.Image(), Entry(static_cast<uint32_t>(at))), n[0]);
  }
}

TEST(CompoundFile, RewritingAStreamMovesItBetweenMiniStreamAndSectors) {
  CCompoundFile file;
  file.CreateInMemory();
  ASSERT_EQ(file.MakeFile("Workbook"), kCfOk);
  // Three bytes are added to each size, so the round for 0 writes 3 bytes and the one for 4096
  // writes 4099. The order covers growing and shrinking on both sides of the 4096 limit and
  // crossing it both ways.
  for (size_t size : {300u, 5000u, 10000u, 700u, 100u, 9000u, 4096u, 0u, 2000u}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> data = Pattern(size + 3);
    ASSERT_EQ(file.WriteFile("Workbook", data.data(), data.size()), kCfOk);
    ExpectReadBack(file.Image(), "Workbook", data);
  }
}

TEST(CompoundFile, CreateOnDiskReplacesTheFileAndWritesEveryChange) {
  CTempDir dir;
  const auto path = dir / "book.xls";
  // A longer file already stands at the path, so the size of 1536 below shows that nothing of it
  // remains.
  WriteBytes(path, Pattern(20000));
  CCompoundFile file;
  ASSERT_TRUE(file.Create(path));
  EXPECT_EQ(ReadFile(path), file.Image());
  EXPECT_EQ(ReadFile(path).size(), 1536u);
  ASSERT_EQ(file.MakeFile("Workbook"), kCfOk);
  const std::vector<uint8_t> data = Pattern(885);
  ASSERT_EQ(file.WriteFile("Workbook", data.data(), data.size()), kCfOk);
  // The file is still open here, so the change must reach the disk without waiting for Close.
  EXPECT_EQ(ReadFile(path), file.Image());
  EXPECT_EQ(ReadFile(path).size(), 3072u);
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file is left behind
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.MakeFile("Other"), kCfWriteFailed);
}

TEST(CompoundFile, CreateFailsWhereNoFileCanBeWritten) {
  CTempDir dir;
  CCompoundFile file;
  // Create doesn't make missing parent directories. A failed call leaves the object closed, with a
  // message in LastError.
  EXPECT_FALSE(file.Create(dir / "missing" / "book.xls"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.LastError().empty());
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(file.Create(dir / "folder"));  // a folder is not replaced
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

}  // namespace
