#pragma once

#include "base/counted_ptr.h"
#include "stimulus/stimulus_plan.h"
#include "storage/table_access.h"

// The four signal tables of a user's plans, one per stimulus kind:
// "VoiceSignal" (sound), "OpticalSignal" (light), "ElectricSignal" and
// "WhiteNoiseSignal", one row per signal keyed by the autonumber "ID".
// Columns: "Start" and "Continues" (seconds), "Intensity", "Interval" and,
// for sound only, "Frequency". White-noise rows are written without
// "Interval" and read it as stored (the column default, 0).
//
// A failed operation reports the database's own description of the error
// and returns false. A signal of another kind is refused (false, nothing
// reported).
class CSignalTable : public CTableAccess {
 public:
  // The table of the kind; see the four named classes below.
  CSignalTable(CAdoConnection& connection, int kind);

  int GetKind() const { return kind_; }

  // Adds a row with the signal's values and gives its new "ID" back through
  // `id`; the signal itself is not changed.
  bool AddSignal(const CStimulusSignal& signal, int& id);

  // A new signal of the table's kind from the row whose "ID" equals id, with
  // its ID set; NULL values read 0. False when no row has the id; `failed`
  // (when given) tells a database failure from a missing row, and `damaged`
  // (when given) a row the program could not have written: a value that is
  // not a 32-bit integer, or a negative start or duration (an output would
  // be switched at a time outside its period, or left on).
  bool ReadSignal(int id, CCountedPtr<CStimulusSignal>& signal, bool* failed = nullptr,
                  bool* damaged = nullptr);

  // Rewrites the row whose "ID" equals the signal's ID. False at once
  // (nothing reported) when the ID is -1 or no row has it; `failed` as above.
  bool UpdateSignal(const CStimulusSignal& signal, bool* failed = nullptr);

  // The table name of a kind ("VoiceSignal", ...).
  static const char* TableNameOf(int kind);

 private:
  bool Accepts(const CStimulusSignal& signal) const { return signal.GetKind() == kind_; }

  int kind_;
};

class CVoiceSignalTable final : public CSignalTable {
 public:
  explicit CVoiceSignalTable(CAdoConnection& connection)
      : CSignalTable(connection, kStimulusVoice) {}
};

class COpticalSignalTable final : public CSignalTable {
 public:
  explicit COpticalSignalTable(CAdoConnection& connection)
      : CSignalTable(connection, kStimulusLight) {}
};

class CElectricSignalTable final : public CSignalTable {
 public:
  explicit CElectricSignalTable(CAdoConnection& connection)
      : CSignalTable(connection, kStimulusElectric) {}
};

class CWhiteNoiseSignalTable final : public CSignalTable {
 public:
  explicit CWhiteNoiseSignalTable(CAdoConnection& connection)
      : CSignalTable(connection, kStimulusWhiteNoise) {}
};

// A new signal object with the same kind and values as `signal` and ID -1.
CCountedPtr<CStimulusSignal> CopySignal(const CStimulusSignal& signal);
