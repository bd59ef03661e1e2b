#include "model/track_name_key.h"

#include "model/animal_group_set.h"

namespace {

constexpr std::string_view kAnimalMark = "-动物";
// Larger numbers are kept at this value; no one numbers animals that far.
constexpr std::int64_t kNumberCap = 1'000'000'000'000LL;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a number the way the standard text-to-integer conversion does
// (leading blanks, an optional sign, digits up to the first other
// character). `pure` tells whether the text held nothing else.
std::int64_t ReadNumber(std::string_view text, bool& pure) {
  size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  bool negative = false;
  const bool has_sign = pos < text.size() && (text[pos] == '+' || text[pos] == '-');
  if (has_sign) {
    negative = text[pos] == '-';
    ++pos;
  }
  const size_t digits_start = pos;
  std::int64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (value < kNumberCap) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (value > kNumberCap) value = kNumberCap;
  pure = pos > digits_start && pos == text.size() && !has_sign;
  return negative ? -value : value;
}

}  // namespace

ParsedTrackName ParseTrackName(std::string_view name) {
  ParsedTrackName parsed;
  const size_t last_dash = name.rfind('-');
  if (last_dash == std::string_view::npos) return parsed;
  bool trial_pure = false;
  parsed.trial = ReadNumber(name.substr(last_dash + 1), trial_pure);
  const std::string_view head = name.substr(0, last_dash);
  const size_t mark = head.rfind(kAnimalMark);
  if (mark == std::string_view::npos) return parsed;
  parsed.group = std::string(head.substr(0, mark));
  bool animal_pure = false;
  parsed.animal = ReadNumber(head.substr(mark + kAnimalMark.size()), animal_pure);
  parsed.regular = trial_pure && animal_pure;
  return parsed;
}

TrackNameKey MakeTrackNameKey(std::string_view name, const CAnimalGroupSet* groups) {
  const ParsedTrackName parsed = ParseTrackName(name);
  TrackNameKey key;
  key.group_index = groups != nullptr ? groups->GroupIndexByName(parsed.group) : -1;
  if (key.group_index == -1) key.unknown_group = parsed.group;
  key.animal = parsed.animal;
  key.trial = parsed.trial;
  if (!parsed.regular) key.irregular_text = std::string(name);
  return key;
}

bool CompareTrackNames(std::string_view a, std::string_view b, const CAnimalGroupSet* groups) {
  return MakeTrackNameKey(a, groups) < MakeTrackNameKey(b, groups);
}
