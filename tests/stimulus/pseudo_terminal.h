#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "base/ini_file.h"

// A pseudo-terminal pair standing in for the control box's serial line: the
// code under test opens the slave by its name, the test reads what reaches
// the master. An extra slave descriptor stays open so that the master keeps
// its data when the code under test closes the line.
class CPseudoTerminal {
 public:
  CPseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname_r");
    slave_name_ = name;
    keep_slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keep_slave_ < 0) throw std::runtime_error("cannot open slave");
  }
  ~CPseudoTerminal() { Unplug(); }
  CPseudoTerminal(const CPseudoTerminal&) = delete;
  CPseudoTerminal& operator=(const CPseudoTerminal&) = delete;

  const std::string& slave_name() const { return slave_name_; }
  int master() const { return master_; }

  // Keeps `config` in `file`, with section "Serial" naming this terminal.
  bool NameIn(CIniFile& config, const std::filesystem::path& file) const {
    return config.SetFile(file) && config.WriteString("Serial", "Port", slave_name_);
  }

  // Pulls the line out: the far end goes, and every write to the slave
  // fails from then on (EIO).
  void Unplug() {
    if (keep_slave_ >= 0) ::close(keep_slave_);
    if (master_ >= 0) ::close(master_);
    keep_slave_ = master_ = -1;
  }

  // Stops and restarts the line's output (as flow control would): while
  // stopped, the slave takes no bytes.
  void SuspendOutput() { Flow(TCOOFF); }
  void ResumeOutput() { Flow(TCOON); }

  // Everything that has arrived at the master, waiting up to `quiet` for
  // more after the last byte.
  std::vector<std::uint8_t> Read(std::chrono::milliseconds quiet = std::chrono::milliseconds(50)) {
    std::vector<std::uint8_t> bytes;
    for (;;) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(quiet.count())) <= 0 ||
          (ready.revents & POLLIN) == 0) {
        break;
      }
      std::uint8_t buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
  }

 private:
  void Flow(int action) {
    // The extra slave descriptor was opened before anyone took the line
    // exclusively, so it still works while the code under test holds it.
    if (::tcflow(keep_slave_, action) != 0) throw std::runtime_error("tcflow");
  }

  int master_ = -1;
  int keep_slave_ = -1;
  std::string slave_name_;
};

inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The length of the control-box frame that starts with `head` (at least its
// first four bytes): switches and one-byte values 7, two-byte values 8.
inline std::size_t ControlBoxFrameLength(const std::vector<std::uint8_t>& head) {
  if (head[1] == 0xAB) return 7;
  if (head[1] == 0xAC) return head[3] == 0x01 ? 8 : 7;
  return 8;  // frequency and interval
}

// One whole control-box frame from the far end, waiting up to a second.
inline std::vector<std::uint8_t> ReadControlBoxFrame(CPseudoTerminal& pty) {
  using namespace std::chrono_literals;
  std::vector<std::uint8_t> bytes;
  const auto give_up = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < give_up) {
    const auto more = pty.Read(0ms);
    bytes.insert(bytes.end(), more.begin(), more.end());
    if (bytes.size() >= 4 && bytes.size() >= ControlBoxFrameLength(bytes)) break;
    std::this_thread::sleep_for(100us);
  }
  return bytes;
}
