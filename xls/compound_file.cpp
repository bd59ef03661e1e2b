/*
 * Keeps a compound file as an in-memory image of 512-byte blocks and, when a path is set, saves
 * the whole image through a temporary file and a rename. The directory exists twice: a flat list
 * of entries, as stored on disk, and a tree of nodes that refer to the entries by index, so both
 * must change together. A successful creation of an entry or write of a stream updates the list,
 * the FAT and the mini FAT first, and then passes through WriteAll. Block 0 is the header, which
 * is why sector n is written as block n + 1. Small streams share one container stream owned by the
 * root entry, while larger ones have sector chains of their own.
 */
#include "xls/compound_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#include "xls/little_endian.h"

namespace {

using xls_bytes::Put16;
using xls_bytes::Put32;

// Rounds up: 513 bytes in 512-byte sectors give 2. Zero gives 0, which the stream writers take as
// "no sector at all".
uint32_t DivUp(size_t n, uint32_t d) { return static_cast<uint32_t>((n + d - 1) / d); }

}  // namespace

// A malformed sequence yields U+FFFD and consumes a single byte, so decoding picks up again at the
// very next byte and the function cannot fail.
std::u16string Utf8ToUtf16(std::string_view in) {
  std::u16string out;
  size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<uint8_t>(in[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      cp = b;
    } else if ((b >> 5) == 0x6 || (b >> 4) == 0xE || (b >> 3) == 0x1E) {
      len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
      // The mask keeps the payload bits of the lead byte. For E2 82 AC the length is 3, the mask
      // 0x0F, and v grows from 0x2 to 0x82 to 0x20AC.
      uint32_t v = b & (0x7F >> len);
      // Tested before the loop, so a sequence cut off by the end of the input is rejected without
      // reading past it.
      bool ok = i + len <= in.size();
      for (size_t k = 1; ok && k < len; ++k) {
        const auto c = static_cast<uint8_t>(in[i + k]);
        ok = (c >> 6) == 0x2;
        v = (v << 6) | (c & 0x3F);
      }
      // The smallest code point each length may encode, indexed by length. C0 80 decodes to 0,
      // which is below 0x80, so it is refused as overlong and each of its two bytes becomes
      // U+FFFD.
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[len] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) {
        cp = v;
      } else {
        len = 1;
      }
    }
    i += len;
    if (cp >= 0x10000) {
      // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits give D83D
      // and lower ten bits DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

namespace {

// Splits a path at "\" into its components, dropping empty ones.
std::vector<std::u16string_view> SplitPath(std::u16string_view path) {
  // The parts are views into the caller's text, which must outlive them.
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// write() may accept part of the data, so the loop advances by what was taken. An interrupted call
// is repeated; a result of 0 counts as failure, since retrying it could loop forever.
bool WriteAll(int fd, const uint8_t* data, size_t size, std::string* error) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      if (error) *error = "no byte could be written";
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The temporary file sits in the target's own folder because rename() cannot cross file systems.
// Until the rename succeeds, the old file stays untouched.
bool WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                         std::string* error) {
  // Keeps names apart between calls within one process, including concurrent ones; the process id
  // does so between processes.
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  std::random_device random;
  int fd = -1;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    // Not derived from the target's name: a name near the 255-byte limit
    // would leave no room for a longer temporary one.
    temp = folder / (".save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                     std::to_string(random() % 1000000) + ".tmp");
    // 0666 under the umask, as for any file the user saves.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A name that already exists is worth another attempt, up to 16 in all. Other errors, such as
    // a missing folder, would just recur.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (error) *error = std::string("cannot create a file in ") + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  std::string reason;
  bool ok = WriteAll(fd, bytes.data(), bytes.size(), &reason);
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (ok && ::fsync(fd) != 0) {
    reason = std::string("flush failed: ") + std::strerror(errno);
    ok = false;
  }
  // close() stands first in the condition so that the descriptor is released after an earlier
  // failure too; testing ok second keeps the first failure's reason.
  if (::close(fd) != 0 && ok) {
    reason = std::string("close failed: ") + std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    reason = std::string("cannot replace ") + path.string() + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    if (error) *error = reason;
    return false;
  }
  // Make the rename itself durable; a folder that cannot be synced is no error.
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

// ---------------------------------------------------------------- blocks

bool CBlockFile::ReadBlock(uint32_t i, uint8_t* out) const {
  if (i >= BlockCount()) return false;
  std::memcpy(out, bytes_.data() + size_t{i} * kCfSectorSize, kCfSectorSize);
  return true;
}

// A block past the end extends the image, and blocks skipped on the way are zero-filled. The index
// is widened before multiplying so that the offset is not cut to 32 bits.
void CBlockFile::WriteBlock(uint32_t i, const uint8_t* in) {
  const size_t offset = size_t{i} * kCfSectorSize;
  if (bytes_.size() < offset + kCfSectorSize) bytes_.resize(offset + kCfSectorSize, 0);
  std::memcpy(bytes_.data() + offset, in, kCfSectorSize);
}

// ---------------------------------------------------------------- records

void CCompoundFileHeader::Serialize(uint8_t* out) const {
  static constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // Clearing first leaves the ranges that no field covers, such as bytes 8 to 23, at zero. The
  // DIFAT slots fill the rest of the block exactly: 76 + 4 * 109 = 512.
  std::memset(out, 0, kCfSectorSize);
  std::memcpy(out, kSignature, 8);
  Put16(out + 24, minor_version);
  Put16(out + 26, major_version);
  Put16(out + 28, byte_order);
  Put16(out + 30, sector_shift);
  Put32(out + 32, mini_sector_shift);
  Put32(out + 40, directory_sector_count);
  Put32(out + 44, fat_sector_count);
  Put32(out + 48, first_directory_sector);
  Put32(out + 52, transaction_signature);
  Put32(out + 56, mini_stream_cutoff);
  Put32(out + 60, first_mini_fat_sector);
  Put32(out + 64, mini_fat_sector_count);
  Put32(out + 68, first_difat_sector);
  Put32(out + 72, difat_sector_count);
  for (uint32_t i = 0; i < kCfHeaderDifatSlots; ++i) Put32(out + 76 + 4 * i, difat[i]);
}

void CDirectoryEntry::Serialize(uint8_t* out) const {
  std::memset(out, 0, 128);
  // At most 31 units are copied into the 64-byte name field, so its last two bytes stay zero as
  // the terminator.
  for (size_t i = 0; i < name.size() && i < 31; ++i) Put16(out + 2 * i, name[i]);
  Put16(out + 64, NameLength());
  out[66] = type;
  out[67] = colour;
  Put32(out + 68, left);
  Put32(out + 72, right);
  Put32(out + 76, child);
  Put32(out + 96, state_bits);
  Put32(out + 116, start_sector);
  Put32(out + 120, size);
  Put32(out + 124, 0);
}

// ---------------------------------------------------------------- file

CCompoundFile::CCompoundFile() = default;

CCompoundFile::~CCompoundFile() { Close(); }

// Writes nothing to disk. The current directory and the stack hold plain pointers to nodes owned
// by the root, so they have to be cleared along with it.
void CCompoundFile::Close() {
  blocks_.Clear();
  header_ = CCompoundFileHeader{};
  fat_.clear();
  mini_fat_.clear();
  fat_sectors_.clear();
  difat_sectors_.clear();
  mini_fat_sectors_.clear();
  fat_free_hint_ = 0;
  mini_free_hint_ = 0;
  entries_.clear();
  root_.reset();
  current_ = nullptr;
  directory_stack_.clear();
  path_.clear();
  open_ = false;
}

void CCompoundFile::CreateInMemory() {
  Close();
  header_ = CCompoundFileHeader{};
  std::fill(std::begin(header_.difat), std::end(header_.difat), kCfFreeSector);
  header_.difat[0] = 0;
  // One FAT sector describes 128 sectors. Sector 0 is that FAT sector itself and sector 1 is
  // reserved as a chain of one, so the search for free sectors starts at 2.
  fat_.assign(128, kCfFreeSector);
  fat_[0] = kCfFatSector;
  fat_[1] = kCfEndOfChain;
  fat_sectors_ = {0};
  fat_free_hint_ = 2;
  CDirectoryEntry root;
  root.name = u"Root Entry";
  root.type = 5;
  entries_.push_back(root);
  root_ = std::make_unique<CDirectoryNode>();
  current_ = root_.get();
  open_ = true;
  WriteStructures();
}

bool CCompoundFile::Create(const std::filesystem::path& path) {
  CreateInMemory();
  // Set after CreateInMemory, which goes through Close and would erase it. The WriteAll that
  // follows puts the new, empty file on disk at once.
  path_ = path;
  if (WriteAll() != kCfOk) {
    Close();
    return false;
  }
  return true;
}

// The directory goes first: growing it may take sectors, which changes the
// FAT and, with a new FAT sector, the header.
void CCompoundFile::WriteStructures() {
  WriteDirectory();
  WriteTables();
  WriteHeader();
}

// The structures are written into the image even without a path, so a purely in-memory file stays
// complete. The size is tested before saving, so an oversized image does not replace the file on
// disk. A failure does not undo the change in memory.
int CCompoundFile::WriteAll() {
  WriteStructures();
  if (blocks_.Bytes().size() > kCfMaxFileSize) {
    last_error_ = "the file would be larger than 2 GiB";
    return kCfTooLarge;
  }
  if (path_.empty()) return kCfOk;
  return WriteFileAtomically(path_, blocks_.Bytes(), &last_error_) ? kCfOk : kCfWriteFailed;
}

// ---------------------------------------------------------------- directory

CDirectoryNode* CCompoundFile::FindChild(CDirectoryNode* dir, std::u16string_view name) const {
  for (const auto& child : dir->children) {
    if (entries_[child->index].name == name) return child.get();
  }
  return nullptr;
}

int CCompoundFile::ChangeDirectory(std::u16string_view path) {
  if (!open_) return kCfNoDirectory;
  if (path == u".") return kCfOk;
  if (path == u"..") {
    if (current_->parent) current_ = current_->parent;
    return kCfOk;
  }
  // The walk uses a local node and current_ is set after the last part, so a path that fails
  // midway leaves the current directory as it was. A ".." at the root stays there, and an empty
  // path succeeds without moving.
  CDirectoryNode* node = (!path.empty() && path.front() == u'\\') ? root_.get() : current_;
  for (std::u16string_view part : SplitPath(path)) {
    if (part == u".") continue;
    if (part == u"..") {
      if (node->parent) node = node->parent;
      continue;
    }
    CDirectoryNode* child = FindChild(node, part);
    // Only storages can be entered.
    if (!child || entries_[child->index].type != 1) return kCfNoDirectory;
    node = child;
  }
  current_ = node;
  return kCfOk;
}

int CCompoundFile::ChangeDirectory(std::string_view path) { return ChangeDirectory(Utf8ToUtf16(path)); }
// Entry type 2 is a stream and type 1 a storage.
int CCompoundFile::MakeFile(std::u16string_view path) { return MakeEntry(path, 2); }
int CCompoundFile::MakeFile(std::string_view path) { return MakeFile(Utf8ToUtf16(path)); }
int CCompoundFile::MakeDirectory(std::u16string_view path) { return MakeEntry(path, 1); }
int CCompoundFile::MakeDirectory(std::string_view path) { return MakeDirectory(Utf8ToUtf16(path)); }

// Missing parent storages are created by recursion. For A\B\C with nothing present, the call for C
// asks for A\B, which first asks for A; each of these goes through WriteAll before the next is
// added. If a stream stands where a storage is needed, the recursive call reports kCfNameTaken.
int CCompoundFile::MakeEntry(std::u16string_view path, uint8_t type) {
  if (!open_) return kCfWriteFailed;
  // The current directory is moved during the work and put back by finish(), so every return after
  // this point has to go through it. A stack is needed because the recursion saves one directory
  // per level.
  directory_stack_.push_back(current_);
  auto finish = [this](int code) {
    current_ = directory_stack_.back();
    directory_stack_.pop_back();
    return code;
  };
  if (!path.empty() && path.front() == u'\\') {
    current_ = root_.get();
    path.remove_prefix(1);
  }
  const size_t cut = path.rfind(u'\\');
  const std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
  // A path that ends in a backslash, or is just one, has nothing after its last separator and ends
  // up here.
  if (name.empty()) return finish(kCfEmptyName);
  if (cut != std::u16string_view::npos) {
    const std::u16string_view dir = path.substr(0, cut);
    if (ChangeDirectory(dir) != kCfOk) {
      const int code = MakeEntry(dir, 1);
      if (code != kCfOk) return finish(code);
      if (ChangeDirectory(dir) != kCfOk) return finish(kCfNoDirectory);
    }
  }
  if (name.size() > 31) return finish(kCfNameTooLong);
  if (FindChild(current_, name)) return finish(kCfNameTaken);
  CDirectoryEntry entry;
  entry.name = std::u16string(name);
  entry.type = type;
  // A storage has no data: the format wants its start and size zero.
  if (type == 1) entry.start_sector = 0;
  InsertEntry(std::move(entry), current_);
  finish(kCfOk);
  return WriteAll();
}

// Makes room in the tree for an entry about to be inserted at `from`. It must run before the new
// node is attached, or that node would be shifted too.
void CCompoundFile::ShiftIndexes(CDirectoryNode* node, uint32_t from) {
  if (node->index >= from) ++node->index;
  for (auto& child : node->children) ShiftIndexes(child.get(), from);
}

namespace {

// The compound file format orders siblings by name length, then by the
// names' upper-case forms; readers look names up along that order.
// Upper case is taken for ASCII and Latin-1 letters.
char16_t UpperCase(char16_t c) {
  // In Latin-1 the lower-case letters lie 0x20 above their capitals. 0xF7 is the division sign,
  // not a letter, and 0xFF is left alone because its capital lies outside Latin-1.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool NameBefore(const std::u16string& a, const std::u16string& b) {
  // Length decides before spelling: "Z" comes before "AA".
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = UpperCase(a[i]);
    const char16_t y = UpperCase(b[i]);
    if (x != y) return x < y;
  }
  return a < b;  // names equal but for case keep a fixed order
}

}  // namespace

void CCompoundFile::InsertEntry(CDirectoryEntry entry, CDirectoryNode* dir) {
  // After the root the list is kept in the format's name order, so that the
  // children chains built from it are ordered too.
  auto before = [&entry](const CDirectoryEntry& other) { return !NameBefore(other.name, entry.name); };
  // The root keeps index 0, which the mini stream code relies on, so the search starts behind it.
  uint32_t pos = 1;
  while (pos < entries_.size() && !before(entries_[pos])) ++pos;
  if (pos < entries_.size()) {
    // Indexes live in the tree nodes and in the entries' own links, and both must move. With pos =
    // 3, the entry at 3 becomes 4 and each link to 3 becomes 4, while kCfNoStream is a marker and
    // stays unchanged.
    ShiftIndexes(root_.get(), pos);
    for (auto& e : entries_) {
      for (uint32_t* link : {&e.left, &e.right, &e.child}) {
        if (*link != kCfNoStream && *link >= pos) ++*link;
      }
    }
  }
  entries_.insert(entries_.begin() + pos, std::move(entry));
  auto node = std::make_unique<CDirectoryNode>();
  node->parent = dir;
  node->index = pos;
  // Children are kept in index order, which is also name order because the list is sorted. The
  // siblings have been shifted already, so none of them still has index pos.
  auto at = std::find_if(dir->children.begin(), dir->children.end(),
                         [pos](const auto& c) { return c->index > pos; });
  dir->children.insert(at, std::move(node));
  RelinkChildren(dir);
}

void CCompoundFile::RelinkChildren(CDirectoryNode* dir) {
  // A left-leaning chain below the middle child and a right-leaning chain
  // above it; every entry stays black.
  auto& c = dir->children;
  const size_t n = c.size();
  if (n == 0) {
    entries_[dir->index].child = kCfNoStream;
    return;
  }
  // With five children m is 2: the storage points to c[2], whose left links run to c[1] and c[0]
  // and whose right links run to c[3] and c[4]. Both links of each child are rewritten, so none
  // survives from the previous shape.
  const size_t m = n / 2;
  entries_[dir->index].child = c[m]->index;
  for (size_t i = 0; i < n; ++i) {
    CDirectoryEntry& e = entries_[c[i]->index];
    e.left = (i >= 1 && i <= m) ? c[i - 1]->index : kCfNoStream;
    e.right = (i >= m && i + 1 < n) ? c[i + 1]->index : kCfNoStream;
  }
}

// ---------------------------------------------------------------- sectors

void CCompoundFile::AddFatSector() {
  // The new FAT sector occupies the first of the 128 sectors it describes: with 128 entries so
  // far, it becomes sector 128. The table thus grows in whole sectors, as WriteTables expects.
  const auto sector = static_cast<uint32_t>(fat_.size());
  fat_.resize(fat_.size() + 128, kCfFreeSector);
  fat_[sector] = kCfFatSector;
  std::vector<uint8_t> ff(kCfSectorSize, 0xFF);
  // Reserves the block in the image; WriteTables puts the real entries there later.
  blocks_.WriteBlock(sector + 1, ff.data());
  const auto k = static_cast<uint32_t>(fat_sectors_.size());
  fat_sectors_.push_back(sector);
  header_.fat_sector_count = k + 1;
  if (k < kCfHeaderDifatSlots) {
    header_.difat[k] = sector;
    return;
  }
  // Beyond the header's 109 slots the FAT sectors are listed in DIFAT
  // sectors: 127 numbers each, the last 4 bytes naming the next one.
  if ((k - kCfHeaderDifatSlots) % 127 == 0) {
    // Reached at k = 109 for the first DIFAT sector, at k = 236 for the second, and so on. Its
    // contents and the link to the next one are written by WriteTables.
    uint32_t difat = sector + 1;  // the new FAT sector left its followers free
    while (fat_[difat] != kCfFreeSector) ++difat;
    fat_[difat] = kCfDifatSector;
    blocks_.WriteBlock(difat + 1, ff.data());
    if (difat_sectors_.empty()) header_.first_difat_sector = difat;
    difat_sectors_.push_back(difat);
    header_.difat_sector_count = static_cast<uint32_t>(difat_sectors_.size());
  }
}

// No sector below the hint is free, which is why code that frees sectors has to lower it. The
// sector returned is already marked as the end of a chain; the caller links it to its predecessor.
uint32_t CCompoundFile::NewSector() {
  uint32_t i = fat_free_hint_;
  while (i < fat_.size() && fat_[i] != kCfFreeSector) ++i;
  if (i >= fat_.size()) {
    AddFatSector();
    // The second search needs no bound: a new FAT sector brings 128 entries, of which at most two
    // are taken by itself and a DIFAT sector.
    i = fat_free_hint_;
    while (fat_[i] != kCfFreeSector) ++i;
  }
  fat_[i] = kCfEndOfChain;
  fat_free_hint_ = i + 1;
  return i;
}

// The mini FAT sectors form an ordinary chain in the FAT. The previous last sector is linked to
// the new one, which NewSector has already marked as the end.
void CCompoundFile::AddMiniFatSector() {
  const uint32_t sector = NewSector();
  std::vector<uint8_t> ff(kCfSectorSize, 0xFF);
  blocks_.WriteBlock(sector + 1, ff.data());
  if (mini_fat_sectors_.empty()) {
    header_.first_mini_fat_sector = sector;
  } else {
    fat_[mini_fat_sectors_.back()] = sector;
  }
  mini_fat_sectors_.push_back(sector);
  header_.mini_fat_sector_count = static_cast<uint32_t>(mini_fat_sectors_.size());
  mini_fat_.resize(mini_fat_.size() + 128, kCfFreeSector);
}

// Works like NewSector, but the number returned is a position inside the root's container stream,
// not a sector of the file.
uint32_t CCompoundFile::NewMiniSector() {
  uint32_t i = mini_free_hint_;
  while (i < mini_fat_.size() && mini_fat_[i] != kCfFreeSector) ++i;
  if (i >= mini_fat_.size()) {
    AddMiniFatSector();
    i = mini_free_hint_;
    while (mini_fat_[i] != kCfFreeSector) ++i;
  }
  mini_fat_[i] = kCfEndOfChain;
  mini_free_hint_ = i + 1;
  return i;
}

// Follows the links from start and returns the sectors in stream order. An end-of-chain marker as
// start gives an empty chain, so streams without data need no special case.
std::vector<uint32_t> CCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start) const {
  std::vector<uint32_t> chain;
  // A chain never holds more links than the table has entries.
  while (start < table.size() && chain.size() < table.size()) {
    chain.push_back(start);
    start = table[start];
  }
  return chain;
}

void CCompoundFile::FreeChain(std::vector<uint32_t>& table, uint32_t start, uint32_t* free_hint) {
  // Chain copies all the links before the first one is overwritten, so the table can be cleared
  // while looping.
  for (uint32_t s : Chain(table, start)) {
    table[s] = kCfFreeSector;
    *free_hint = std::min(*free_hint, s);
  }
}

// Replaces a stream's contents, reusing its sectors in order, freeing the surplus and appending
// what is lacking. Writing 1100 bytes over a chain of two needs three sectors; the third gets the
// last 76 bytes and 436 zeros. The caller must store the result, as the first sector changes when
// the chain was empty or becomes empty.
uint32_t CCompoundFile::WriteSectors(uint32_t start, const uint8_t* data, size_t size) {
  std::vector<uint32_t> chain = Chain(fat_, start);
  const uint32_t need = DivUp(size, kCfSectorSize);
  if (chain.size() > need) {
    for (size_t i = need; i < chain.size(); ++i) {
      fat_[chain[i]] = kCfFreeSector;
      fat_free_hint_ = std::min(fat_free_hint_, chain[i]);
    }
    if (need > 0) fat_[chain[need - 1]] = kCfEndOfChain;
    chain.resize(need);
  }
  if (need == 0) return kCfEndOfChain;
  std::vector<uint8_t> chunk(kCfSectorSize);
  for (uint32_t k = 0; k < need; ++k) {
    uint32_t sector;
    if (k < chain.size()) {
      sector = chain[k];
    } else {
      sector = NewSector();
      if (k == 0) {
        start = sector;
      } else {
        fat_[chain[k - 1]] = sector;
      }
      chain.push_back(sector);
    }
    const size_t offset = size_t{k} * kCfSectorSize;
    const size_t len = std::min<size_t>(kCfSectorSize, size - offset);
    std::memcpy(chunk.data(), data + offset, len);
    // The buffer still holds the previous sector's bytes, which would otherwise end up behind the
    // data in the last sector.
    std::memset(chunk.data() + len, 0, kCfSectorSize - len);
    blocks_.WriteBlock(sector + 1, chunk.data());
  }
  return chain.front();
}

// Returns exactly `size` bytes; whatever the chain or the image does not supply is zero.
std::vector<uint8_t> CCompoundFile::ReadSectors(uint32_t start, size_t size) const {
  std::vector<uint8_t> out;
  out.reserve(size + kCfSectorSize);
  std::vector<uint8_t> block(kCfSectorSize);
  for (uint32_t s : Chain(fat_, start)) {
    if (out.size() >= size) break;
    if (!blocks_.ReadBlock(s + 1, block.data())) std::fill(block.begin(), block.end(), 0);
    out.insert(out.end(), block.begin(), block.end());
  }
  out.resize(size, 0);
  return out;
}

// Small streams are changed by reading the whole container, patching it and writing it back
// through WriteSectors. The start taken and returned here is a mini sector number, valid only in
// the mini FAT.
uint32_t CCompoundFile::WriteMiniStream(uint32_t start, const uint8_t* data, size_t size) {
  CDirectoryEntry& root = entries_[0];
  if (root.start_sector == kCfEndOfChain) {
    const uint32_t s = NewSector();
    std::vector<uint8_t> zero(kCfSectorSize, 0);
    blocks_.WriteBlock(s + 1, zero.data());
    root.start_sector = s;
    root.size = kCfSectorSize;
  }
  std::vector<uint32_t> chain = Chain(mini_fat_, start);
  const uint32_t need = DivUp(size, kCfMiniSectorSize);
  if (chain.size() > need) {
    for (size_t i = need; i < chain.size(); ++i) {
      mini_fat_[chain[i]] = kCfFreeSector;
      mini_free_hint_ = std::min(mini_free_hint_, chain[i]);
    }
    if (need > 0) mini_fat_[chain[need - 1]] = kCfEndOfChain;
    chain.resize(need);
  }
  std::vector<uint8_t> container = ReadSectors(root.start_sector, root.size);
  while (chain.size() < need) {
    const uint32_t m = NewMiniSector();
    if (!chain.empty()) mini_fat_[chain.back()] = m;
    chain.push_back(m);
  }
  // The container covers every mini sector in use.
  uint32_t used = 0;
  // Measures up to the highest mini sector in use, so gaps are kept but a freed tail is dropped.
  // With 0, 1 and 4 in use, the container holds five mini sectors.
  for (uint32_t i = 0; i < mini_fat_.size(); ++i) {
    if (mini_fat_[i] != kCfFreeSector) used = i + 1;
  }
  container.resize(size_t{used} * kCfMiniSectorSize, 0);
  for (size_t k = 0; k < chain.size(); ++k) {
    const size_t offset = k * kCfMiniSectorSize;
    const size_t len = std::min<size_t>(kCfMiniSectorSize, size - offset);
    // The place in the container follows the mini sector's number, not its position in the stream,
    // because a chain may be scattered.
    uint8_t* dst = container.data() + size_t{chain[k]} * kCfMiniSectorSize;
    std::memcpy(dst, data + offset, len);
    std::memset(dst + len, 0, kCfMiniSectorSize - len);
  }
  root.size = used * kCfMiniSectorSize;
  // If no mini sector is in use, this frees the container and returns the end marker, and the next
  // small write starts a new one.
  root.start_sector = WriteSectors(root.start_sector, container.data(), container.size());
  return chain.empty() ? kCfEndOfChain : chain.front();
}

// The stream must have been made already, and its contents are replaced as a whole. The checks
// come before the first change to a chain, so a refused call leaves the tables as they were.
int CCompoundFile::WriteFile(std::u16string_view path, const uint8_t* data, size_t size) {
  if (!open_) return kCfWriteFailed;
  directory_stack_.push_back(current_);
  auto restore = [this]() {
    current_ = directory_stack_.back();
    directory_stack_.pop_back();
  };
  if (!path.empty() && path.front() == u'\\') {
    current_ = root_.get();
    path.remove_prefix(1);
  }
  const size_t cut = path.rfind(u'\\');
  const std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
  CDirectoryNode* node = nullptr;
  if (cut == std::u16string_view::npos || ChangeDirectory(path.substr(0, cut)) == kCfOk) {
    node = FindChild(current_, name);
  }
  // The path lookup moved the current directory. It can be put back at once, since the node found
  // belongs to the tree and does not depend on it.
  restore();
  if (!node || entries_[node->index].type != 2) return kCfNoEntry;
  if (size >= kCfMaxFileSize) return kCfTooLarge;
  if (size > 0 && data == nullptr) return kCfNoEntry;

  const uint32_t index = node->index;
  const uint32_t old_size = entries_[index].size;
  uint32_t start = entries_[index].start_sector;
  // The same start number means a mini sector below the cutoff and a file sector from the cutoff
  // on. When the size crosses it, the old chain must be freed in its own table and the start
  // reset, or the number would be followed in the wrong table.
  if (old_size < kCfMiniStreamCutoff && size >= kCfMiniStreamCutoff) {
    FreeChain(mini_fat_, start, &mini_free_hint_);
    start = kCfEndOfChain;
  } else if (old_size >= kCfMiniStreamCutoff && size < kCfMiniStreamCutoff) {
    FreeChain(fat_, start, &fat_free_hint_);
    start = kCfEndOfChain;
  }
  start = size < kCfMiniStreamCutoff ? WriteMiniStream(start, data, size) : WriteSectors(start, data, size);
  entries_[index].start_sector = start;
  entries_[index].size = static_cast<uint32_t>(size);
  return WriteAll();
}

int CCompoundFile::WriteFile(std::string_view path, const uint8_t* data, size_t size) {
  return WriteFile(Utf8ToUtf16(path), data, size);
}

// ---------------------------------------------------------------- tables

void CCompoundFile::WriteHeader() {
  uint8_t block[kCfSectorSize];
  header_.Serialize(block);
  blocks_.WriteBlock(0, block);
}

// Allocates nothing and just copies the tables into the sectors reserved for them. It therefore
// has to run after all allocation is done.
void CCompoundFile::WriteTables() {
  uint8_t block[kCfSectorSize];
  auto write_entries = [&](const std::vector<uint32_t>& table, size_t first, uint32_t sector) {
    for (size_t j = 0; j < 128; ++j) {
      const size_t e = first + j;
      Put32(block + 4 * j, e < table.size() ? table[e] : kCfFreeSector);
    }
    blocks_.WriteBlock(sector + 1, block);
  };
  for (size_t i = 0; i < fat_sectors_.size(); ++i) write_entries(fat_, 128 * i, fat_sectors_[i]);
  for (size_t i = 0; i < mini_fat_sectors_.size(); ++i) {
    write_entries(mini_fat_, 128 * i, mini_fat_sectors_[i]);
  }
  for (size_t d = 0; d < difat_sectors_.size(); ++d) {
    for (size_t j = 0; j < 127; ++j) {
      // The header lists the first 109 FAT sectors, so DIFAT sector 0 begins with number 109 and
      // sector 1 with 109 + 127 = 236.
      const size_t k = kCfHeaderDifatSlots + 127 * d + j;
      Put32(block + 4 * j, k < fat_sectors_.size() ? fat_sectors_[k] : kCfFreeSector);
    }
    Put32(block + 508, d + 1 < difat_sectors_.size() ? difat_sectors_[d + 1] : kCfEndOfChain);
    blocks_.WriteBlock(difat_sectors_[d] + 1, block);
  }
}

void CCompoundFile::WriteDirectory() {
  // Four entries of 128 bytes fit a sector: five entries take two sectors, and the unused rest
  // stays zero.
  std::vector<uint8_t> buffer(size_t{kCfSectorSize} * DivUp(entries_.size(), 4), 0);
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i].Serialize(buffer.data() + 128 * i);
  header_.first_directory_sector = WriteSectors(header_.first_directory_sector, buffer.data(), buffer.size());
}
