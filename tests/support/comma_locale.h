#pragma once

#include "tests/support/temp_dir.h"

// Puts the process's C locale under German, compiled for the test with
// localedef into a temporary folder, so that the C library's own number
// functions (printf's "%.1f") write a decimal comma. The C locale comes back
// when the object goes. Set it while no other thread of the test formats
// numbers.
class CCommaLocale {
 public:
  CCommaLocale();
  ~CCommaLocale();
  CCommaLocale(const CCommaLocale&) = delete;
  CCommaLocale& operator=(const CCommaLocale&) = delete;

  // False when no such locale could be made here: a test then proves less,
  // and should say so (GTEST_SKIP).
  bool Active() const { return active_; }

 private:
  CTempDir dir_;
  bool active_ = false;
};
