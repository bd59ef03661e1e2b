#pragma once

// For benchmarks: a control box opened on a pseudo-terminal, which a
// config.ini in a temporary folder names; the folder goes with the object.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "base/ini_file.h"
#include "stimulus/control_box.h"
#include "stimulus/rs232.h"
#include "tests/stimulus/pseudo_terminal.h"

class CBenchBoxOnTerminal {
 public:
  CBenchBoxOnTerminal() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    if (!pty_.NameIn(config_, folder_ / "config.ini")) throw std::runtime_error("config.ini");
    if (!box_.Open()) throw std::runtime_error(port_.last_error());
  }
  ~CBenchBoxOnTerminal() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CBenchBoxOnTerminal(const CBenchBoxOnTerminal&) = delete;
  CBenchBoxOnTerminal& operator=(const CBenchBoxOnTerminal&) = delete;

  // The far end of the line.
  CPseudoTerminal& Pty() { return pty_; }
  CControlBox& Box() { return box_; }

 private:
  std::filesystem::path folder_;
  CPseudoTerminal pty_;
  CIniFile config_;
  RS232 port_;
  CControlBox box_{port_, config_};
};
