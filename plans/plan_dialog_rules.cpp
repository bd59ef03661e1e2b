/*
 * Holds the tables and checks behind the signal and plan-name dialogs, without state and without
 * showing anything itself. SignalDialogSpecOf picks the description of a kind's dialog, and
 * ReadSignalFields uses it to decide which texts to parse and which limits apply. The numbers
 * travel as SignalValues, filled from an existing signal by ValuesOf or with defaults by
 * NewSignalValues, and MakeSignal turns them into a new signal. Refusals are returned as text for
 * the caller to display.
 */
#include "plans/plan_dialog_rules.h"

#include <charconv>

#include "base/legacy_text.h"
#include "stimulus/stimulus_plan.h"

namespace {

// Not ranged, so ReadSignalFields takes any whole number for start and duration; the plan form
// compares them with the period and the other signals afterwards.
constexpr SignalFieldSpec kStart{true, "开始时间", "S", false, 0, 0};
constexpr SignalFieldSpec kDuration{true, "持续时间", "S", false, 0, 0};
constexpr SignalFieldSpec kHidden{};

// Looked up by kind, so the rows must stay in the order of the kind numbers. Within a row the
// fields follow SignalField, and kHidden holds the place of a field the dialog lacks.
const SignalDialogSpec kSpecs[kStimulusKindCount] = {
    {kStimulusVoice, 309, "声音刺激参数设置", 321,
     {kStart, kDuration, SignalFieldSpec{true, "刺激强度", "dB (0-255)", true, 0, 255},
      SignalFieldSpec{true, "刺激间隔", "X50ms(0-255)", true, 0, 255},
      SignalFieldSpec{true, "音频频率", "X10HZ(1-2000)", true, 1, 2000}}},
    {kStimulusLight, 308, "光刺激参数设置", 322,
     {kStart, kDuration, SignalFieldSpec{true, "刺激强度", "级 (0-255)", true, 0, 255},
      SignalFieldSpec{true, "刺激间隔", "X50ms", true, 0, 255}, kHidden}},
    {kStimulusElectric, 307, "电刺激参数设置", 323,
     {kStart, kDuration, SignalFieldSpec{true, "刺激强度", "X0.01MA\n (0-400)", true, 0, 400},
      SignalFieldSpec{true, "刺激间隔", "X50ms", true, 0, 255}, kHidden}},
    {kStimulusWhiteNoise, 310, "白噪声刺激参数设置", 324,
     {kStart, kDuration, SignalFieldSpec{true, "刺激强度", "级(0-255)", true, 0, 255}, kHidden,
      kHidden}},
};

// An unknown kind falls back to white noise, which keeps the table lookups in bounds.
int KindIndex(int kind) {
  return kind >= 0 && kind < kStimulusKindCount ? kind : kStimulusWhiteNoise;
}

int& FieldOf(SignalValues& values, int field) {
  switch (field) {
    case kFieldStart:
      return values.start_s;
    case kFieldDuration:
      return values.duration_s;
    case kFieldIntensity:
      return values.intensity;
    case kFieldInterval:
      return values.interval;
    default:
      return values.frequency;
  }
}

}  // namespace

const SignalDialogSpec& SignalDialogSpecOf(int kind) { return kSpecs[KindIndex(kind)]; }

SignalValues NewSignalValues(int kind) {
  // Start 10 s, 30 s long, no interval; the intensity by kind, and 3 kHz for
  // sound.
  static constexpr int kIntensity[kStimulusKindCount] = {3, 3, 200, 9};
  SignalValues values{10, 30, kIntensity[KindIndex(kind)], 0, 0};
  if (kind == kStimulusVoice) values.frequency = 300;
  return values;
}

// The frequency stays 0 for kinds other than sound, so comparing two sets of values is not
// disturbed by it.
SignalValues ValuesOf(const CStimulusSignal& signal) {
  SignalValues values{signal.start, signal.duration, signal.intensity, signal.interval, 0};
  if (signal.GetKind() == kStimulusVoice) values.frequency = signal.GetFrequency();
  return values;
}

CCountedPtr<CStimulusSignal> MakeSignal(int kind, const SignalValues& values) {
  return NewStimulusSignal(kind, values.start_s, values.duration_s, values.intensity,
                           values.interval, values.frequency);
}

std::optional<int> ParseTypedInt(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus, so the plus is taken off here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: \"12a\" parses as 12 but stops at the \"a\". A number too
  // large for int sets the error instead.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<FieldRefusal> ReadSignalFields(int kind,
                                             const std::array<std::string, kSignalFieldCount>& texts,
                                             SignalValues& values) {
  const SignalDialogSpec& spec = SignalDialogSpecOf(kind);
  // Work goes into a copy, so a refusal at a later field leaves the caller's values as they were,
  // including the fields already read.
  SignalValues read = values;
  for (int field = 0; field < kSignalFieldCount; ++field) {
    const SignalFieldSpec& f = spec.fields[static_cast<std::size_t>(field)];
    if (!f.shown) continue;
    const std::optional<int> value = ParseTypedInt(texts[static_cast<std::size_t>(field)]);
    if (!value) return FieldRefusal{field, "请输入一个整数"};
    // Both limits are allowed: with 0 to 255, 255 passes and 256 is refused.
    if (f.ranged && (*value < f.min || *value > f.max)) {
      return FieldRefusal{field, "请输入一个介于" + FormatInt(f.min) + "和" + FormatInt(f.max) +
                                     "之间的整数"};
    }
    FieldOf(read, field) = *value;
  }
  values = read;
  return std::nullopt;
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

PlanNameCheck CheckPlanName(std::string_view typed, const std::vector<std::string>& existing) {
  PlanNameCheck check;
  if (typed.empty()) {
    check.caption = "新建刺激方案";
    check.text = "方案名称不能为空";
    return check;
  }
  if (existing.empty()) {
    check.accepted = true;
    check.name = std::string(typed);
    return check;
  }
  const std::string upper = AsciiUpper(typed);
  // Existing names are upper-cased too, because the first plan's name is kept as typed. With
  // \"Plan1\" present, \"plan1\" becomes \"PLAN1\" and is refused, while \"plan2\" is accepted as
  // \"PLAN2\".
  for (const std::string& name : existing) {
    const std::string other = AsciiUpper(name);
    if (other == upper) {
      check.caption = "刺激方案";
      check.text = "方案名不能重复:方案" + other + "已经存在!";
      return check;
    }
  }
  check.accepted = true;
  check.name = upper;
  return check;
}
