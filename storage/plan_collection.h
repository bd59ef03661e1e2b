#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stimulus/stimulus_plan.h"
#include "storage/io_plan_table.h"
#include "storage/signal_table.h"

// The plan library of the logged-in user: the list of plan names, and the
// loading, storing and deleting of plans with their signals in table
// "IOPlan" and the four signal tables. A plan is stored with its signals in
// one transaction: when any row fails, nothing of that save is kept, the
// plan in memory is left as it was and the call returns false.
class CPlanCollection {
 public:
  // Creates the table objects and copies the stored plan names.
  explicit CPlanCollection(CAdoConnection& connection);

  std::vector<std::string> GetPlanNames() const { return names_; }
  // Exact comparison, letter case included.
  bool HasPlan(std::string_view name) const;

  // A new plan from the first "IOPlan" row with that name: its signals by
  // kind (sound, light, electric, white noise) and within a kind in list
  // order; ids without a row are skipped. Null when no row has the name or
  // a row cannot be read. A row with a negative period or period count, a
  // value of a foreign type, an id list the program never writes or a
  // damaged signal row, or one longer than kMaxPlanSeconds, is refused with
  // DamagedPlanText or TooLongPlanText through the sink (the tracks that use
  // it stay stored).
  std::unique_ptr<CStimulusPlan> LoadPlan(std::string_view name);

  static std::string DamagedPlanText(std::string_view name);
  static std::string TooLongPlanText(std::string_view name);

  // Stores a plan that has its "IOPlan" row: signals with an ID are
  // rewritten, signals without one (or whose row has gone) get new rows and
  // their IDs, then the plan's row is rewritten. False, with nothing
  // stored and every ID as before, when the plan has no row or any write
  // fails.
  bool SavePlan(CStimulusPlan& plan);

  // Stores a plan as a new row with new signal rows, and appends its name to
  // the list. The plan is given its own copies of its signals, carrying the
  // new IDs: a plan saved under a new name (which starts out sharing the
  // signal objects of the plan it came from) no longer shares them, so the
  // source plan keeps its own rows and IDs. Views that hold the plan's
  // signal pointers take them again from the plan afterwards. False, with
  // nothing stored and the plan unchanged, when a plan of that name is
  // already stored or any write fails.
  bool SaveNewPlan(CStimulusPlan& plan);

  // Deletes the plan's "IOPlan" row (its signal rows stay) and, on success,
  // its name from the list.
  bool DeletePlan(std::string_view name);

 private:
  CSignalTable& TableOf(int kind);

  CAdoConnection& connection_;
  std::vector<std::string> names_;
  CVoiceSignalTable voice_table_;
  COpticalSignalTable light_table_;
  CElectricSignalTable electric_table_;
  CIOPlanTable plan_table_;
  CWhiteNoiseSignalTable white_noise_table_;
};
