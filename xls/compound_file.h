#pragma once

// Writer of Compound File Binary Format files, version 3 (512-byte sectors,
// 64-byte mini sectors, streams below 4096 bytes in the mini stream).
//
// The whole file is held in memory as an array of 512-byte blocks (block 0 is
// the header, sector n is block n + 1). A file created on a path is written
// to disk after every change, each time as a complete image: the bytes go to
// a temporary file in the same folder, are flushed, and only then replace the
// target by a rename. A failed write therefore never leaves a truncated file
// at the path, and the failure is returned.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Result codes of the path operations.
enum : int {
  kCfOk = 1,
  kCfEmptyName = -1,     // the name part of the path is empty
  kCfNoDirectory = -2,   // a directory of the path does not exist
  kCfNoEntry = -4,       // no stream at the path
  kCfNameTooLong = -5,   // the name is longer than 31 UTF-16 units
  kCfNameTaken = -6,     // the directory already holds an entry of that name
  kCfWriteFailed = -7,   // the file could not be written, or none is open
  kCfTooLarge = -8,      // the file would pass 2 GiB
};

// Reserved sector numbers of the allocation tables.
inline constexpr uint32_t kCfFreeSector = 0xFFFFFFFF;
inline constexpr uint32_t kCfEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kCfFatSector = 0xFFFFFFFD;
inline constexpr uint32_t kCfDifatSector = 0xFFFFFFFC;
inline constexpr uint32_t kCfNoStream = 0xFFFFFFFF;

inline constexpr uint32_t kCfSectorSize = 512;
inline constexpr uint32_t kCfMiniSectorSize = 64;
inline constexpr uint32_t kCfMiniStreamCutoff = 4096;
inline constexpr uint32_t kCfHeaderDifatSlots = 109;
// A file of 512-byte sectors may not be larger than 2 GiB.
inline constexpr uint64_t kCfMaxFileSize = 0x80000000;

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Writes `bytes` to `path` as described above (temporary name, flush, rename).
// On failure the temporary file is removed, the target is left as it was,
// `error` (when given) receives the reason and false is returned.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string* error = nullptr);

// The file seen as an array of 512-byte blocks, kept in memory.
class CBlockFile {
 public:
  uint32_t BlockCount() const { return static_cast<uint32_t>(bytes_.size() / kCfSectorSize); }
  // False when block `i` lies past the end; `out` receives 512 bytes.
  bool ReadBlock(uint32_t i, uint8_t* out) const;
  // Writes 512 bytes; a block past the end extends the file (gaps are zeros).
  void WriteBlock(uint32_t i, const uint8_t* in);
  void Clear() { bytes_.clear(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The 512-byte header, field by field.
struct CCompoundFileHeader {
  uint16_t minor_version = 0x003B;
  uint16_t major_version = 0x0003;
  uint16_t byte_order = 0xFFFE;
  uint16_t sector_shift = 9;
  uint32_t mini_sector_shift = 6;  // the 2-byte field and 2 zero bytes
  uint32_t directory_sector_count = 0;
  uint32_t fat_sector_count = 1;
  uint32_t first_directory_sector = 1;
  uint32_t transaction_signature = 0;
  uint32_t mini_stream_cutoff = kCfMiniStreamCutoff;
  uint32_t first_mini_fat_sector = kCfEndOfChain;
  uint32_t mini_fat_sector_count = 0;
  uint32_t first_difat_sector = kCfEndOfChain;
  uint32_t difat_sector_count = 0;
  uint32_t difat[kCfHeaderDifatSlots] = {};

  void Serialize(uint8_t* out) const;  // 512 bytes
};

// One 128-byte directory entry.
struct CDirectoryEntry {
  std::u16string name;  // at most 31 units; written with a terminating zero
  uint8_t type = 1;     // 1 storage, 2 stream, 5 root
  uint8_t colour = 1;   // black
  uint32_t left = kCfNoStream;
  uint32_t right = kCfNoStream;
  uint32_t child = kCfNoStream;
  uint32_t state_bits = 0;
  uint32_t start_sector = kCfEndOfChain;
  uint32_t size = 0;

  uint16_t NameLength() const { return static_cast<uint16_t>((name.size() + 1) * 2); }
  void Serialize(uint8_t* out) const;  // 128 bytes
};

// A node of the in-memory directory tree; the entry itself lives in the
// compound file's entry list at `index`.
struct CDirectoryNode {
  CDirectoryNode* parent = nullptr;
  uint32_t index = 0;
  std::vector<std::unique_ptr<CDirectoryNode>> children;  // ordered by index
};

class CCompoundFile {
 public:
  CCompoundFile();
  ~CCompoundFile();
  CCompoundFile(const CCompoundFile&) = delete;
  CCompoundFile& operator=(const CCompoundFile&) = delete;

  // Lays down an empty compound file and writes it to `path`, replacing any
  // file there. False when it could not be written (nothing is open then).
  bool Create(const std::filesystem::path& path);
  // The same, without a file: the image stays in memory (see Image()).
  void CreateInMemory();
  bool IsOpen() const { return open_; }

  // Path operations: "\" separates storages; a leading "\" starts at the
  // root. 8-bit paths are UTF-8.
  int MakeFile(std::u16string_view path);
  int MakeFile(std::string_view path);
  int MakeDirectory(std::u16string_view path);
  int MakeDirectory(std::string_view path);
  int ChangeDirectory(std::u16string_view path);
  int ChangeDirectory(std::string_view path);
  int WriteFile(std::u16string_view path, const uint8_t* data, size_t size);
  int WriteFile(std::string_view path, const uint8_t* data, size_t size);

  void Close();

  // The complete file as it stands (also what was written to disk).
  const std::vector<uint8_t>& Image() const { return blocks_.Bytes(); }
  // Why the last write to disk failed.
  const std::string& LastError() const { return last_error_; }

 private:
  int MakeEntry(std::u16string_view path, uint8_t type);
  CDirectoryNode* FindChild(CDirectoryNode* dir, std::u16string_view name) const;
  void InsertEntry(CDirectoryEntry entry, CDirectoryNode* dir);
  void RelinkChildren(CDirectoryNode* dir);
  void ShiftIndexes(CDirectoryNode* node, uint32_t from);

  uint32_t NewSector();
  void AddFatSector();
  uint32_t NewMiniSector();
  void AddMiniFatSector();
  std::vector<uint32_t> Chain(const std::vector<uint32_t>& table, uint32_t start) const;
  void FreeChain(std::vector<uint32_t>& table, uint32_t start, uint32_t* free_hint);
  uint32_t WriteSectors(uint32_t start, const uint8_t* data, size_t size);
  uint32_t WriteMiniStream(uint32_t start, const uint8_t* data, size_t size);
  std::vector<uint8_t> ReadSectors(uint32_t start, size_t size) const;

  void WriteHeader();
  void WriteTables();
  void WriteDirectory();
  void WriteStructures();
  int WriteAll();  // header, tables, directory, then the file on disk

  CBlockFile blocks_;
  CCompoundFileHeader header_;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> mini_fat_;
  std::vector<uint32_t> fat_sectors_;       // where FAT sector i lies
  std::vector<uint32_t> difat_sectors_;     // the DIFAT sectors, in chain order
  std::vector<uint32_t> mini_fat_sectors_;  // the mini FAT chain
  uint32_t fat_free_hint_ = 0;              // no free FAT entry lies below
  uint32_t mini_free_hint_ = 0;
  std::vector<CDirectoryEntry> entries_;
  std::unique_ptr<CDirectoryNode> root_;
  CDirectoryNode* current_ = nullptr;
  std::vector<CDirectoryNode*> directory_stack_;
  std::filesystem::path path_;  // empty for an image kept in memory
  bool open_ = false;
  std::string last_error_;
};
