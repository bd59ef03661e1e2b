#include "storage/experiment_ini_texts.h"

#include <algorithm>
#include <cctype>

#include "base/ini_file.h"
#include "base/legacy_text.h"

namespace {

constexpr char kLineEnd[] = "\r\n";

// Values were read through a buffer of 260 characters.
constexpr int kMaxValueBytes = CIniFile::kValueBufferChars - 1;

std::string Indexed(std::string_view stem, int index) {
  return std::string(stem) + FormatInt(index);
}

// A value must stay on its line: line breaks and NUL become blanks.
std::string OneLine(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return line;
}

class CIniTextWriter {
 public:
  void Section(std::string_view name) {
    text_ += '[';
    text_ += name;
    text_ += ']';
    text_ += kLineEnd;
  }
  void Value(std::string_view key, std::string_view value) {
    text_ += key;
    text_ += '=';
    text_ += OneLine(value);
    text_ += kLineEnd;
  }
  void Int(std::string_view key, long long value) { Value(key, FormatInt(value)); }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// Reads keys of a text as the profile functions did: a missing key or an
// empty value gives the default; texts are cut to the read buffer. The text
// is parsed once, so that a long (or damaged) text costs one pass, not one
// for every key.
class CIniTextReader {
 public:
  explicit CIniTextReader(std::string_view text) : size_(text.size()), index_(text) {}
  int Int(std::string_view section, std::string_view key) const {
    const auto value = index_.Find(section, key);
    if (!value || value->empty()) return 0;
    return ParseProfileInt(*value);
  }
  std::string Text(std::string_view section, std::string_view key) const {
    const auto value = index_.Find(section, key);
    if (!value) return {};
    return TruncateToLegacyBytes(*value, kMaxValueBytes);
  }
  // How many entries of at least `entry_bytes` bytes the text can hold.
  int RoomFor(size_t entry_bytes) const {
    return static_cast<int>(std::min<size_t>(size_ / entry_bytes + 1, 1u << 30));
  }
  // One more than the highest i for which a section "<stem>i" exists (0
  // when none does): numbered sections past it all read as missing.
  int SectionsNumbered(std::string_view stem) const {
    return NumberedPastLast(index_.Sections(), stem);
  }
  // The same for the keys "<stem>i" of a section.
  int KeysNumbered(std::string_view section, std::string_view stem) const {
    return NumberedPastLast(index_.Keys(section), stem);
  }

 private:
  // `names` are in lower case, as the index gives them.
  static int NumberedPastLast(const std::vector<std::string>& names, std::string_view stem) {
    std::string lower_stem(stem);
    for (char& c : lower_stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int past_last = 0;
    for (const std::string& name : names) {
      if (name.size() <= lower_stem.size() || name.compare(0, lower_stem.size(), lower_stem) != 0) {
        continue;
      }
      const std::string_view digits = std::string_view(name).substr(lower_stem.size());
      // Only the form FormatInt writes is ever looked up.
      if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) continue;
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      past_last = std::max(past_last, std::stoi(std::string(digits)) + 1);
    }
    return past_last;
  }

  size_t size_;
  CIniTextIndex index_;
};

}  // namespace

std::string BuildAnimalInfoText(const CAnimalGroupSet* groups) {
  if (groups == nullptr || groups->GetGroupCount() == 0) return {};
  CIniTextWriter ini;
  const int n = groups->GetGroupCount();
  // The groups are written in the order of their indexes, not the order
  // they were made in: the text keeps no index, and read back the groups
  // come in the order written.
  std::vector<const AnimalGroupRecord*> in_order;
  for (int i = 0; i < n; ++i) {
    if (const AnimalGroupRecord* group = groups->GetGroupAt(i)) in_order.push_back(group);
  }
  std::stable_sort(in_order.begin(), in_order.end(),
                   [](const AnimalGroupRecord* a, const AnimalGroupRecord* b) { return a->index < b->index; });
  ini.Section("AnimalGroup");
  ini.Int("GroupNum", static_cast<long long>(in_order.size()));
  for (int i = 0; i < static_cast<int>(in_order.size()); ++i) {
    const AnimalGroupRecord* group = in_order[static_cast<std::size_t>(i)];
    ini.Section(Indexed("Group", i));
    ini.Value("GroupName", group->name);
    ini.Int("AnimalNumber", group->animal_count);
    const int m = static_cast<int>(group->field_values.size());
    if (m >= 1) {
      ini.Int("GroupFieldNum", m);
      for (int j = 0; j < m; ++j) ini.Value(Indexed("GroupField", j), group->field_values[j]);
    }
  }
  std::vector<CAnimal*> edited;
  const_cast<CAnimalGroupSet*>(groups)->CollectEditedAnimals(edited);
  if (!edited.empty()) {
    ini.Section("EditAnimal");
    ini.Int("EditAnimalNumber", static_cast<long long>(edited.size()));
    for (size_t i = 0; i < edited.size(); ++i) {
      const CAnimal& animal = *edited[i];
      ini.Section(Indexed("Animal", static_cast<int>(i)));
      ini.Value("AnimalName", animal.GetName());
      const int p = static_cast<int>(animal.GetFieldValues().size());
      ini.Int("AnimalFieldNum", p);
      std::string value;
      for (int j = 0; j < p; ++j) {
        if (animal.GetFieldValue(j, value)) ini.Value(Indexed("AnimalField", j), value);
      }
    }
  }
  return ini.Take();
}

std::unique_ptr<CAnimalGroupSet> ParseAnimalInfoText(std::string_view text) {
  bool damaged = false;
  return ParseAnimalInfoText(text, damaged);
}

std::unique_ptr<CAnimalGroupSet> ParseAnimalInfoText(std::string_view text, bool& damaged) {
  const CIniTextReader ini(text);
  const int n = ini.Int("AnimalGroup", "GroupNum");
  // A stored text always names at least one group.
  damaged = !text.empty() && n <= 0;
  if (n <= 0) return nullptr;
  auto groups = std::make_unique<CAnimalGroupSet>();
  for (int i = 0; i < std::min(n, CAnimalGroupSet::kMaxGroups); ++i) {
    const std::string section = Indexed("Group", i);
    const std::string name = ini.Text(section, "GroupName");
    const int count = ini.Int(section, "AnimalNumber");
    // Every animal of the group gets a copy of the values: a count far
    // beyond the values the text holds must not build them all. The text
    // always holds the last of its values.
    const int m = std::min({ini.Int(section, "GroupFieldNum"), CAnimalGroupSet::kMaxFieldValues,
                            ini.KeysNumbered(section, "GroupField")});
    std::vector<std::string> values;
    for (int j = 0; j < m; ++j) {
      values.push_back(ini.Text(section, Indexed("GroupField", j)));
    }
    // A group the model refuses (a name too long, a count out of range) is
    // left out rather than stored wrongly.
    groups->SetGroup(i, name, count, values);
  }
  // Each edited animal has a section of at least "[Animal0]" and
  // "AnimalName=" in the text; a count beyond that is a damaged text.
  const int k = std::min({ini.Int("EditAnimal", "EditAnimalNumber"), ini.RoomFor(20),
                          ini.SectionsNumbered("Animal")});
  for (int i = 0; i < k; ++i) {
    const std::string section = Indexed("Animal", i);
    const std::string name = ini.Text(section, "AnimalName");
    const int p = std::min({ini.Int(section, "AnimalFieldNum"), CAnimalGroupSet::kMaxFieldValues,
                            ini.KeysNumbered(section, "AnimalField")});
    std::vector<std::string> values;
    for (int j = 0; j < p; ++j) {
      values.push_back(ini.Text(section, Indexed("AnimalField", j)));
    }
    if (values.empty()) continue;
    if (CAnimal* animal = groups->FindAnimal(name)) animal->SetFieldValues(std::move(values));
  }
  // Every group a stored text names can be built: one that is missing, has
  // no name, is refused or lies past index 19 tells of a damaged text.
  damaged = groups->GetGroupCount() != n;
  return groups;
}

std::string BuildTrackIdListText(const std::vector<int>& track_ids) {
  if (track_ids.empty()) return {};
  CIniTextWriter ini;
  ini.Section("TrackRecord");
  ini.Int("Number", static_cast<long long>(track_ids.size()));
  for (size_t i = 0; i < track_ids.size(); ++i) {
    ini.Int(Indexed("Key", static_cast<int>(i)), track_ids[i]);
  }
  return ini.Take();
}

std::vector<int> ParseTrackIdListText(std::string_view text) {
  bool damaged = false;
  return ParseTrackIdListText(text, damaged);
}

std::vector<int> ParseTrackIdListText(std::string_view text, bool& damaged) {
  std::vector<int> ids;
  const CIniTextReader ini(text);
  const int n = ini.Int("TrackRecord", "Number");
  // A stored text always lists at least one id, and every key up to Number.
  damaged = !text.empty() && n <= 0;
  if (n <= 0) return ids;
  // Every id takes a line of at least "Key0=0" in the text; a count beyond
  // what the text can hold is a damaged text, not a reason to loop on. The
  // ids past the last key present would all read 0, which names no row.
  const int count = std::min({n, ini.RoomFor(6), ini.KeysNumbered("TrackRecord", "Key")});
  ids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ids.push_back(ini.Int("TrackRecord", Indexed("Key", i)));
  damaged = count != n;
  return ids;
}
