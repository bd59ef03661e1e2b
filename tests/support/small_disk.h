#pragma once

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

// A tiny file system of its own (tmpfs of `bytes`), mounted on a fresh
// temporary folder, on which writes fail for want of space like on a full
// disk. Mounting needs root (and a kernel that lets this process mount);
// where that is not possible, Mounted() is false and Why() says so, and the
// test skips itself.
class CSmallDisk {
 public:
  explicit CSmallDisk(std::size_t bytes);
  ~CSmallDisk();
  CSmallDisk(const CSmallDisk&) = delete;
  CSmallDisk& operator=(const CSmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_ / name; }

 private:
  CTempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// Skips the test when `disk` could not be mounted.
#define KELVORA_NEED_SMALL_DISK(disk) \
  if (!(disk).Mounted()) GTEST_SKIP() << "no small disk: " << (disk).Why()
