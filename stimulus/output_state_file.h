#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// One output of the control box: channel 0 to 15 and StimulusKind 0 to 3.
struct BoxOutput {
  int channel;
  int kind;
  bool operator==(const BoxOutput&) const = default;
};

// The control box's outputs that may be on, kept in a small text file so
// that the next start can switch off what a run that died left on: the
// hardware has no watchdog of its own.
//
// The file is mapped into memory, so marking an output is a store into the
// page cache: no system call and no wait for the disk on the thread that
// switches, and what was marked survives the death of the process (a kill
// or a crash; not a power cut, which needs no such care).
//
// Its content, one line per channel after a header:
//   Kelvora control box outputs that may be on: sound light electric white-noise
//   channel 01: 0 0 1 0
//   ...
//   channel 16: 0 0 0 0
class COutputStateFile {
 public:
  struct Opened {
    bool ok = false;
    // What the file listed: the outputs a run left on.
    std::vector<BoxOutput> left_on;
    // The file was there but is not ours or is cut: every output counts as
    // left on.
    bool damaged = false;
    // Why the file could not be used, when !ok.
    std::string error;
  };

  COutputStateFile() = default;
  ~COutputStateFile();
  COutputStateFile(const COutputStateFile&) = delete;
  COutputStateFile& operator=(const COutputStateFile&) = delete;

  // Opens `path`, creating it (0600). Afterwards the file lists exactly the
  // outputs given back in `left_on`. Nothing is kept when it fails.
  Opened Open(const std::filesystem::path& path);
  bool IsOpen() const { return map_ != nullptr; }
  // Marks an output as one that may be on, or as off. Callers serialise.
  void Mark(BoxOutput output, bool may_be_on);
  // Unmaps and closes the file; removes it when it lists nothing.
  void Close();

  // The whole text for a set of outputs, and the reverse; ParseState
  // gives false for a text that is not exactly of this form.
  static std::string StateText(const std::vector<BoxOutput>& may_be_on);
  static bool ParseState(const std::string& text, std::vector<BoxOutput>& may_be_on);

 private:
  static std::size_t Offset(BoxOutput output);

  std::filesystem::path path_;
  int fd_ = -1;
  char* map_ = nullptr;
  std::size_t size_ = 0;
};
