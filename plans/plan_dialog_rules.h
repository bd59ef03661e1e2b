#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/counted_ptr.h"

class CStimulusSignal;

// The values a signal parameter dialog edits, in its field order.
struct SignalValues {
  int start_s = 0;
  int duration_s = 0;
  int intensity = 0;
  int interval = 0;   // in 50 ms steps; white noise keeps it without showing it
  int frequency = 0;  // in 10 Hz steps, sound only
};

// The fields of a signal parameter dialog.
enum SignalField { kFieldStart = 0, kFieldDuration, kFieldIntensity, kFieldInterval, kFieldFrequency };
inline constexpr int kSignalFieldCount = 5;

struct SignalFieldSpec {
  bool shown = false;
  const char* label = "";
  const char* unit = "";       // the text beside the edit
  bool ranged = false;         // start and duration are checked against the plan instead
  int min = 0;
  int max = 0;
};

// One parameter dialog per stimulus kind.
struct SignalDialogSpec {
  int kind;
  int dialog_id;
  const char* caption;
  int icon_id;
  std::array<SignalFieldSpec, kSignalFieldCount> fields;
};
const SignalDialogSpec& SignalDialogSpecOf(int kind);

// The values the plan view offers for a new signal of `kind`.
SignalValues NewSignalValues(int kind);
SignalValues ValuesOf(const CStimulusSignal& signal);
// A new signal of `kind` with the values and ID -1.
CCountedPtr<CStimulusSignal> MakeSignal(int kind, const SignalValues& values);

// A whole number as typed into a dialog: optional blanks around an optional
// sign and decimal digits, read without the locale; nullopt for anything
// else or a number outside the int range.
std::optional<int> ParseTypedInt(std::string_view text);

// Why a typed field is refused: the text of the message box and the field to
// go back to.
struct FieldRefusal {
  int field;
  std::string text;
};
// Checks the typed texts of the shown fields in field order: each must be a
// whole number ("请输入一个整数"), and a ranged one must lie in its range
// ("请输入一个介于0和255之间的整数"). Nothing is clamped. On success, `values`
// takes the shown fields (the others keep theirs).
std::optional<FieldRefusal> ReadSignalFields(int kind,
                                             const std::array<std::string, kSignalFieldCount>& texts,
                                             SignalValues& values);

// The plan name dialog's check. An empty name is refused. Once any plan
// exists, the typed name is upper-cased (ASCII letters only, other
// characters kept) and refused when it equals an existing name upper-cased
// the same way; the dialog then returns the upper-cased name. With no plan
// at all the name is returned as typed.
struct PlanNameCheck {
  bool accepted = false;
  std::string name;     // when accepted
  std::string caption;  // of the refusal
  std::string text;
};
PlanNameCheck CheckPlanName(std::string_view typed, const std::vector<std::string>& existing);

// ASCII letters to upper case; every other byte unchanged, so UTF-8 text
// stays whole.
std::string AsciiUpper(std::string_view text);
