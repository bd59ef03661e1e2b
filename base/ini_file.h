#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One INI file, read and written with the semantics of the Windows
// profile-string functions the stored files were made with:
// - section and key names compare case-insensitively (ASCII);
// - names and values are trimmed of blanks; a value wrapped in one pair of
//   matching quotes ('...' or "...") loses them;
// - the first section of a name and the first key of a name in it count;
// - a line starting with ';' is a comment; a line without '=' is a key
//   without value;
// - writing an existing key rewrites its line in place, a new key goes after
//   the last entry of its section, a new section at the end of the file;
//   every other line stays byte for byte;
// - a missing file, section or key, or an empty value, gives the default.
// The file is UTF-8; a leading byte-order mark is skipped.
class CIniFile {
 public:
  // Values are read through a buffer of this many characters (the last one
  // held the terminator), counted in old-encoding bytes.
  static constexpr int kValueBufferChars = 260;
  // A file larger than this is not a settings file: it is not read and not
  // rewritten.
  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  CIniFile() = default;
  virtual ~CIniFile() = default;
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  // Takes the path when the file exists, or creates it empty (mode 0600).
  // False, keeping the old name, when the path is empty or the file cannot be
  // created.
  bool SetFile(const std::filesystem::path& path);
  std::filesystem::path GetFile() const;

  // The value as a decimal integer: optional sign, then digits up to the
  // first other character ("12abc" is 12, "abc" is 0), wrapping like a
  // 32-bit unsigned number. The default when the key is missing or empty.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;
  // The value cut to 259 bytes (never inside a character); the default when
  // the key is missing or its value empty.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value) const;
  // False when no file is set, when a name or the value would break the
  // file's lines (CR, LF or NUL anywhere; '=' or a leading '[' or ';' in the
  // key; ']' in the section), or when the file cannot be rewritten. The file
  // is replaced whole by a rename, so a failed write leaves the old file.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, int value);

 private:
  mutable std::mutex mutex_;
  std::filesystem::path file_;
};

// The text-level operations behind CIniFile, on a whole file's text.

// The raw value of `key` in `section` (trimmed, quotes removed, not cut);
// nullopt when the section or key is missing. A key without '=' gives "".
std::optional<std::string> FindIniValue(std::string_view text, std::string_view section,
                                        std::string_view key);
// A whole text parsed once, for reading many keys of one text: Find gives
// what FindIniValue gives, at the cost of a lookup instead of a pass over
// the text.
class CIniTextIndex {
 public:
  explicit CIniTextIndex(std::string_view text);
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // The key names of a section (its first one of that name), in ASCII lower
  // case, in text order; empty for a missing section.
  std::vector<std::string> Keys(std::string_view section) const;
  // The names of all sections (the first of each name), in ASCII lower
  // case, in text order.
  std::vector<std::string> Sections() const;

 private:
  struct Section {
    std::vector<std::string> keys;
    std::map<std::string, std::string, std::less<>> values;
  };
  std::vector<std::string> order_;
  std::map<std::string, Section, std::less<>> sections_;
};

// `text` with `key` of `section` set to `value`, by the rules above. New
// lines use the file's line ending ("\r\n" when its first line ends so).
std::string SetIniValue(std::string_view text, std::string_view section, std::string_view key,
                        std::string_view value);
// What a typed text comes back as once it was written as a value and read
// again: one line (CR, LF and NUL become blanks), without blanks at either
// end and without a pair of surrounding quotes, both removed until neither
// is left. Values typed by the operator are stored in this form, so that
// what the operator sees is what comes back, and two names that differ
// only in such blanks or quotes are seen as the same name.
std::string StorableIniValue(std::string_view typed);
// Decimal parsing as GetInt describes it, of an already trimmed value.
int ParseProfileInt(std::string_view value);
