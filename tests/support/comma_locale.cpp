/*
 * Compiles a German locale with localedef, switches the C library to it and tests the switch by
 * printing a number.
 */
#include "tests/support/comma_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

CCommaLocale::CCommaLocale() {
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + dir_.path().string() + "/de_DE.UTF-8' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return;
  ::setenv("LOCPATH", dir_.path().c_str(), 1);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  // The locale's data is loaded by now.
  ::unsetenv("LOCPATH");
  // If setlocale failed, the old locale stays and active_ with it.
  char check[32];
  std::snprintf(check, sizeof check, "%.1f", 2.5);
  active_ = std::string(check) == "2,5";
}

CCommaLocale::~CCommaLocale() { std::setlocale(LC_ALL, "C"); }
