/*
 * Reads and edits INI text by splitting it into lines of byte offsets, parsing each line into
 * views of the same text, and then either scanning for one key or building an index of all keys.
 * CIniFile puts file access around these text functions: a read loads the whole file and looks up
 * one value, while a write loads it, builds the changed text and replaces the file by a rename.
 * Two locks are involved, one in each object for its path and one global lock held from the read
 * to the rename of a write.
 */
#include "base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "base/legacy_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The result is a view into the argument, so it is valid no longer than the text behind it. Text
// made up of blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Works on ASCII letters alone and ignores the locale, so the bytes of a multi-byte UTF-8
// character pass through unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view value) {
  // The length test keeps a lone quote character from being taken as both the opening and the
  // closing quote.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// One line of the text: [begin, end) is its content, [end, next) its line
// ending (empty on a last line without one).
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

// Offsets are counted from the start of the whole text, including a byte-order mark, so callers
// can copy the parts between lines unchanged. For "a\r\nb" the lines are {0, 1, 3} and {3, 4, 4}.
// A carriage return without a line feed after it does not end a line.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
  while (pos < text.size()) {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back({pos, text.size(), text.size()});
      break;
    }
    // The test against pos stops an empty line from looking at a byte before its own start.
    const size_t end = (lf > pos && text[lf - 1] == '\r') ? lf - 1 : lf;
    lines.push_back({pos, end, lf + 1});
    pos = lf + 1;
  }
  return lines;
}

enum class LineKind { kBlank, kComment, kSection, kEntry };

// The views point into the text that was parsed, which must outlive this struct.
struct ParsedLine {
  LineKind kind;
  std::string_view name;   // section name or key
  std::optional<std::string_view> value;  // entries with '=' only, trimmed
};

ParsedLine ParseLine(std::string_view content) {
  const std::string_view line = Trim(content);
  if (line.empty()) return {LineKind::kBlank, {}, {}};
  if (line.front() == ';') return {LineKind::kComment, {}, {}};
  if (line.front() == '[') {
    const size_t close = line.find(']');
    // For "[ab]" the bracket is at 3, so two characters from position 1 are the name. Without a
    // closing bracket the rest of the line is the name, and text after the bracket is ignored.
    const std::string_view name =
        close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
    return {LineKind::kSection, Trim(name), {}};
  }
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {LineKind::kEntry, line, {}};
  // The first equals sign splits the line, so "a=b=c" is key "a" with value "b=c". Quotes are
  // still on the value here; the readers remove them.
  return {LineKind::kEntry, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

// Where a section and a key sit in the text.
struct Location {
  bool section_found = false;
  size_t section_line = 0;
  size_t last_entry_line = 0;  // the header when the section has no entry
  std::optional<size_t> key_line;
  std::optional<std::string_view> value;
};

// Expects section and key already trimmed, as the parsed names are. It keeps going after the key
// is found, so last_entry_line ends up at the section's last entry, where SetIniValue inserts a
// new key.
Location Locate(std::string_view text, const std::vector<Line>& lines, std::string_view section,
                std::string_view key) {
  Location where;
  bool inside = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine parsed =
        ParseLine(text.substr(lines[i].begin, lines[i].end - lines[i].begin));
    if (parsed.kind == LineKind::kSection) {
      if (where.section_found) break;  // only the first section of a name counts
      inside = EqualNoCase(parsed.name, section);
      if (inside) {
        where.section_found = true;
        where.section_line = i;
        where.last_entry_line = i;
      }
      continue;
    }
    if (!inside || parsed.kind != LineKind::kEntry) continue;
    where.last_entry_line = i;
    // A later duplicate of the key still moves last_entry_line but does not replace the first
    // match.
    if (!where.key_line && EqualNoCase(parsed.name, key)) {
      where.key_line = i;
      where.value = parsed.value;
    }
  }
  return where;
}

bool HasLineBreakOrNul(std::string_view text) {
  // The explicit length of 3 is needed because the set contains a NUL, at which a view made from
  // the plain literal would end.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Refuses names that would be parsed back as something else: a "]" would end the section name
// early, an "=" would split the key, and a leading "[" or ";" would turn the entry into a header
// or a comment. Names must come trimmed, since the tests look at the first character.
bool ValidNames(std::string_view section, std::string_view key, std::string_view value) {
  if (section.empty() || key.empty()) return false;
  if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
    return false;
  }
  if (section.find(']') != std::string_view::npos) return false;
  if (key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';') {
    return false;
  }
  return true;
}

// A missing file is kept apart from an unusable one because WriteString starts from empty text for
// the first and gives up on the second.
enum class ReadResult { kOk, kMissing, kUnusable };

// Reads a regular file of at most kMaxFileBytes. Anything else (a folder, a
// device, a pipe, a huge file) is unusable rather than read.
ReadResult ReadIniText(const fs::path& path, std::string& text) {
  text.clear();
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the type check below then
  // rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kUnusable;
  struct stat info {};
  ReadResult result = ReadResult::kOk;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<unsigned long long>(info.st_size) > CIniFile::kMaxFileBytes) {
    result = ReadResult::kUnusable;
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) { result = ReadResult::kUnusable; break; }
      if (got == 0) break;
      text.append(buffer, static_cast<size_t>(got));
      // The size is tested again while reading because the file can grow after fstat.
      if (text.size() > CIniFile::kMaxFileBytes) { result = ReadResult::kUnusable; break; }
    }
  }
  ::close(fd);
  // No partly read text reaches a caller along with a failure.
  if (result != ReadResult::kOk) text.clear();
  return result;
}

// write may accept fewer bytes than asked, so the loop continues with the remainder. A result of
// zero counts as failure, which prevents endless retries.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Replaces the file by a new one with `text`: written beside it, flushed,
// then renamed over it, so that a reader sees the old or the new file whole.
bool ReplaceFile(const fs::path& path, std::string_view text) {
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(path, ec)) {
    // A symbolic link is resolved first; renaming over the link itself would replace it with a
    // plain file and leave its target unchanged.
    target = fs::canonical(path, ec);
    if (ec) return false;
  }
  mode_t mode = 0600;
  struct stat info {};
  // The new file takes over the permissions of the old one; 0600 applies when there is none to
  // copy from.
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode & 07777;

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary file sits in the target's folder because rename cannot move a file between file
  // systems. mkstemp fills in the X characters in place.
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // The data is flushed before the rename, so the name is not switched to contents that have yet
  // to reach the disk.
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  // The descriptor is closed even after a failure, and an error from close also counts, since some
  // write errors appear there.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Writes to one file from two objects (or threads) must not interleave.
std::mutex g_write_mutex;

}  // namespace

std::string StorableIniValue(std::string_view typed) {
  std::string value(typed);
  for (char& c : value) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  // Each pass removes the outer blanks and then one pair of quotes, until the length stays the
  // same. A typed "  'a'  " with its double quotes becomes the text within them, then a, and the
  // third pass changes nothing. Every pass but the last shortens the value, so the loop ends.
  for (;;) {
    const std::string_view stable = Unquote(Trim(value));
    if (stable.size() == value.size()) return value;
    value = std::string(stable);
  }
}

std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  const std::vector<Line> lines = SplitLines(text);
  const Location where = Locate(text, lines, Trim(section), Trim(key));
  // A missing key gives nullopt, while a key without an equals sign gives an empty string, so
  // callers can tell the two apart.
  if (!where.key_line) return std::nullopt;
  if (!where.value) return std::string();
  return std::string(Unquote(*where.value));
}

namespace {

std::string LowerAsciiText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

}  // namespace

// Names are stored in lower case, which makes the map lookups match as EqualNoCase does. All
// strings are copied, so the index does not depend on the text after construction.
CIniTextIndex::CIniTextIndex(std::string_view text) {
  Section* current = nullptr;
  for (const Line& line : SplitLines(text)) {
    const ParsedLine parsed = ParseLine(text.substr(line.begin, line.end - line.begin));
    if (parsed.kind == LineKind::kSection) {
      // Only the first section of a name counts.
      std::string name = LowerAsciiText(parsed.name);
      const auto [it, added] = sections_.try_emplace(name);
      // A repeated section leaves current null, so its entries are skipped up to the next new
      // section. The pointer stays valid as sections are added, because a std::map does not move
      // its elements.
      current = added ? &it->second : nullptr;
      if (added) order_.push_back(std::move(name));
      continue;
    }
    if (current == nullptr || parsed.kind != LineKind::kEntry) continue;
    std::string key = LowerAsciiText(parsed.name);
    const std::string value = parsed.value ? std::string(Unquote(*parsed.value)) : std::string();
    // The first key of a name counts.
    if (current->values.try_emplace(key, value).second) current->keys.push_back(std::move(key));
  }
}

std::optional<std::string> CIniTextIndex::Find(std::string_view section,
                                               std::string_view key) const {
  const auto found = sections_.find(LowerAsciiText(Trim(section)));
  if (found == sections_.end()) return std::nullopt;
  const auto value = found->second.values.find(LowerAsciiText(Trim(key)));
  if (value == found->second.values.end()) return std::nullopt;
  return value->second;
}

bool CIniTextIndex::HasSection(std::string_view section) const {
  return sections_.find(LowerAsciiText(Trim(section))) != sections_.end();
}

std::vector<std::string> CIniTextIndex::Keys(std::string_view section) const {
  const auto found = sections_.find(LowerAsciiText(Trim(section)));
  return found == sections_.end() ? std::vector<std::string>{} : found->second.keys;
}

std::vector<std::string> CIniTextIndex::Sections() const { return order_; }

std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  const std::vector<Line> lines = SplitLines(text);
  // A CRLF ending is two bytes long, so the distance from end to next on the first line tells
  // which ending to use.
  const std::string_view eol =
      (!lines.empty() && lines[0].next - lines[0].end == 2) ? "\r\n" : "\n";
  const Location where = Locate(text, lines, section, key);
  std::string out;
  out.reserve(text.size() + section.size() + key.size() + value.size() + 8);

  if (where.key_line) {
    const Line& line = lines[*where.key_line];
    const ParsedLine parsed = ParseLine(text.substr(line.begin, line.end - line.begin));
    out.append(text.substr(0, line.begin));
    // The key keeps the spelling it has in the file, but blanks around it and the equals sign go:
    // setting foo to 2 turns "  Foo = 1" into "Foo=2". The line's own ending is copied with the
    // rest.
    out.append(parsed.name).append("=").append(value);
    out.append(text.substr(line.end));
    return out;
  }
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (where.section_found) {
    // Comments and blank lines after the last entry stay below the new one. In a section without
    // entries the new line follows the header.
    const Line& after = lines[where.last_entry_line];
    out.append(text.substr(0, after.next));
    if (after.next == after.end) out.append(eol);  // the last line had no ending
    out.append(entry).append(eol);
    out.append(text.substr(after.next));
    return out;
  }
  out.append(text);
  // The last line is ended first, and a blank line then separates the new section. Adding k=v in
  // section s to "a=1" gives "a=1", an empty line, "[s]" and "k=v".
  if (!text.empty() && text.back() != '\n') out.append(eol);
  if (!lines.empty()) out.append(eol);
  out.append("[").append(section).append("]").append(eol);
  out.append(entry).append(eol);
  return out;
}

int ParseProfileInt(std::string_view value) {
  size_t pos = 0;
  bool negative = false;
  if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
    negative = value[pos] == '-';
    ++pos;
  }
  // Unsigned arithmetic wraps with defined behaviour, where a signed overflow would not.
  // "4294967295" thus comes back as -1.
  std::uint32_t result = 0;  // wraps, as the 32-bit original did
  for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
    result = result * 10u + static_cast<std::uint32_t>(value[pos] - '0');
  }
  if (negative) result = 0u - result;
  return static_cast<int>(static_cast<std::int32_t>(result));
}

bool CIniFile::SetFile(const fs::path& path) {
  if (path.empty()) return false;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    // O_EXCL makes the creation fail if the file has appeared since the check above; EEXIST is
    // then accepted and that file is used as it is.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
    if (fd >= 0) ::close(fd);
  }
  std::lock_guard lock(mutex_);
  file_ = path;
  return true;
}

fs::path CIniFile::GetFile() const {
  // The path is copied under the lock, so callers do their file work without holding it.
  std::lock_guard lock(mutex_);
  return file_;
}

// The file is read anew on each call, so changes made to it by others are seen. For many keys of
// one text, CIniTextIndex avoids the repeated passes.
int CIniFile::GetInt(std::string_view section, std::string_view key, int default_value) const {
  const fs::path file = GetFile();
  std::string text;
  if (file.empty() || ReadIniText(file, text) != ReadResult::kOk) return default_value;
  const std::optional<std::string> value = FindIniValue(text, section, key);
  if (!value || value->empty()) return default_value;
  // The integer was read through a buffer of 30 characters.
  return ParseProfileInt(TruncateToLegacyBytes(*value, 29));
}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  const fs::path file = GetFile();
  std::string text;
  if (file.empty() || ReadIniText(file, text) != ReadResult::kOk) {
    return std::string(default_value);
  }
  const std::optional<std::string> value = FindIniValue(text, section, key);
  if (!value || value->empty()) return std::string(default_value);
  return TruncateToLegacyBytes(*value, kValueBufferChars - 1);
}

bool CIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  const fs::path file = GetFile();
  if (file.empty() || !ValidNames(Trim(section), Trim(key), value)) return false;
  // The lock covers the read as well as the replacement; otherwise two writers could start from
  // the same text and the later rename would lose the earlier change.
  std::lock_guard lock(g_write_mutex);
  std::string text;
  if (ReadIniText(file, text) == ReadResult::kUnusable) return false;
  return ReplaceFile(file, SetIniValue(text, section, key, value));
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, FormatInt(value));
}
