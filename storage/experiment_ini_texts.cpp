#include "storage/experiment_ini_texts.h"

#include <algorithm>

#include "storage/ini_file.h"
#include "storage/legacy_text.h"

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

// Reads keys of a parsed text as the profile functions did: a missing key or
// an empty value gives the default; texts are cut to the read buffer.
class CIniTextReader {
 public:
  explicit CIniTextReader(std::string_view text) : text_(text) {}
  int Int(std::string_view section, std::string_view key) const {
    const auto value = FindIniValue(text_, section, key);
    if (!value || value->empty()) return 0;
    return ParseProfileInt(*value);
  }
  std::string Text(std::string_view section, std::string_view key) const {
    const auto value = FindIniValue(text_, section, key);
    if (!value) return {};
    return TruncateToLegacyBytes(*value, kMaxValueBytes);
  }

 private:
  std::string_view text_;
};

// How many entries of at least `entry_bytes` bytes the text can hold.
int RoomFor(std::string_view text, size_t entry_bytes) {
  return static_cast<int>(std::min<size_t>(text.size() / entry_bytes + 1, 1u << 30));
}

}  // namespace

std::string BuildAnimalInfoText(const CAnimalGroupSet* groups) {
  if (groups == nullptr || groups->GetGroupCount() == 0) return {};
  CIniTextWriter ini;
  const int n = groups->GetGroupCount();
  ini.Section("AnimalGroup");
  ini.Int("GroupNum", n);
  for (int i = 0; i < n; ++i) {
    const AnimalGroupRecord* group = groups->GetGroupAt(i);
    if (group == nullptr) continue;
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
  const CIniTextReader ini(text);
  const int n = ini.Int("AnimalGroup", "GroupNum");
  if (n <= 0) return nullptr;
  auto groups = std::make_unique<CAnimalGroupSet>();
  for (int i = 0; i < std::min(n, CAnimalGroupSet::kMaxGroups); ++i) {
    const std::string section = Indexed("Group", i);
    const std::string name = ini.Text(section, "GroupName");
    const int count = ini.Int(section, "AnimalNumber");
    const int m = ini.Int(section, "GroupFieldNum");
    std::vector<std::string> values;
    for (int j = 0; j < std::min(m, CAnimalGroupSet::kMaxFieldValues); ++j) {
      values.push_back(ini.Text(section, Indexed("GroupField", j)));
    }
    // A group the model refuses (a name too long, a count out of range) is
    // left out rather than stored wrongly.
    groups->SetGroup(i, name, count, values);
  }
  // Each edited animal has a section of at least "[Animal0]" and
  // "AnimalName=" in the text; a count beyond that is a damaged text.
  const int k = std::min(ini.Int("EditAnimal", "EditAnimalNumber"), RoomFor(text, 20));
  for (int i = 0; i < k; ++i) {
    const std::string section = Indexed("Animal", i);
    const std::string name = ini.Text(section, "AnimalName");
    const int p = ini.Int(section, "AnimalFieldNum");
    std::vector<std::string> values;
    for (int j = 0; j < std::min(p, CAnimalGroupSet::kMaxFieldValues); ++j) {
      values.push_back(ini.Text(section, Indexed("AnimalField", j)));
    }
    if (values.empty()) continue;
    if (CAnimal* animal = groups->FindAnimal(name)) animal->SetFieldValues(std::move(values));
  }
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
  std::vector<int> ids;
  const CIniTextReader ini(text);
  const int n = ini.Int("TrackRecord", "Number");
  if (n <= 0) return ids;
  // Every id takes a line of at least "Key0=0" in the text; a count beyond
  // what the text can hold is a damaged text, not a reason to loop on.
  const int count = std::min(n, RoomFor(text, 6));
  ids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ids.push_back(ini.Int("TrackRecord", Indexed("Key", i)));
  return ids;
}
