/*
 * Keeps a fixed-size text listing of outputs that may be on and mirrors it in a shared memory
 * mapping. Open reads what an earlier run listed, rewrites the file in full and maps it; Mark then
 * changes one digit in place, and Close unmaps it. Because the text has a fixed length, Offset can
 * compute a digit's position, and ParseState can reject anything StateText would not have
 * produced. The object holds one file at a time and has no lock.
 */
#include "stimulus/output_state_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "stimulus/control_box_frame.h"

namespace {

constexpr char kHeader[] =
    "Kelvora control box outputs that may be on: sound light electric white-noise\n";
// Leaves out the terminating null, which is not part of the file.
constexpr std::size_t kHeaderSize = sizeof kHeader - 1;
// "channel 01: 0 0 0 0\n"
constexpr std::size_t kLineSize = 20;
// "channel 01: " takes 12 characters, so the digits sit at 12, 14, 16 and 18, with the newline at
// 19.
constexpr std::size_t kFirstDigit = 12;
constexpr int kKinds = 4;

std::string ChannelLine(int channel, const bool (&on)[kKinds]) {
  char line[32];
  std::snprintf(line, sizeof line, "channel %02d: %c %c %c %c\n", channel + 1, on[0] ? '1' : '0',
                on[1] ? '1' : '0', on[2] ? '1' : '0', on[3] ? '1' : '0');
  return line;
}

std::string SystemText(int error) { return std::generic_category().message(error); }

}  // namespace

COutputStateFile::~COutputStateFile() { Close(); }

// For channel 2 and kind 2 this gives the header size plus 2 * 20 + 12 + 2 * 2, that is, header
// size plus 56. It checks no range; Mark does that before calling.
std::size_t COutputStateFile::Offset(BoxOutput output) {
  return kHeaderSize + static_cast<std::size_t>(output.channel) * kLineSize + kFirstDigit +
         2 * static_cast<std::size_t>(output.kind);
}

std::string COutputStateFile::StateText(const std::vector<BoxOutput>& may_be_on) {
  std::string text = kHeader;
  for (int channel = 0; channel < kControlBoxChannels; ++channel) {
    bool on[kKinds] = {false, false, false, false};
    for (const BoxOutput& output : may_be_on) {
      if (output.channel == channel && output.kind >= 0 && output.kind < kKinds) on[output.kind] = true;
    }
    text += ChannelLine(channel, on);
  }
  return text;
}

bool COutputStateFile::ParseState(const std::string& text, std::vector<BoxOutput>& may_be_on) {
  // The size check comes first because the digit reads below index the text without further bounds
  // checks.
  if (text.size() != kHeaderSize + kControlBoxChannels * kLineSize ||
      text.compare(0, kHeaderSize, kHeader) != 0) {
    return false;
  }
  std::vector<BoxOutput> found;
  for (int channel = 0; channel < kControlBoxChannels; ++channel) {
    const std::size_t start = kHeaderSize + static_cast<std::size_t>(channel) * kLineSize;
    bool on[kKinds] = {false, false, false, false};
    for (int kind = 0; kind < kKinds; ++kind) {
      const char digit = text[start + kFirstDigit + 2 * static_cast<std::size_t>(kind)];
      if (digit != '0' && digit != '1') return false;
      on[kind] = digit == '1';
    }
    // Everything but the digits must be exactly as written.
    if (text.compare(start, kLineSize, ChannelLine(channel, on)) != 0) return false;
    for (int kind = 0; kind < kKinds; ++kind) {
      if (on[kind]) found.push_back({channel, kind});
    }
  }
  // Assigned only after every line has passed, so a rejected text leaves the caller's vector
  // untouched.
  may_be_on = std::move(found);
  return true;
}

COutputStateFile::Opened COutputStateFile::Open(const std::filesystem::path& path) {
  // Lets go of a file used before, which also removes that file if it lists nothing.
  Close();
  Opened result;
  // The error number comes in as an argument, so the close below cannot change what is reported.
  const auto fail = [&](const char* what, int error) {
    result.ok = false;
    result.error = std::string(what) + " " + path.string() + ": " + SystemText(error);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return result;
  };
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return fail("cannot open", errno);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return fail("cannot read", errno);
  if (!S_ISREG(info.st_mode)) return fail("not a regular file:", EINVAL);
  // The mode given to open applies only to a file it creates, so an existing file with other
  // permissions is brought to 0600 here.
  if ((info.st_mode & 0777) != 0600 && ::fchmod(fd_, 0600) != 0) return fail("cannot protect", errno);

  const std::size_t size = kHeaderSize + kControlBoxChannels * kLineSize;
  // An empty or newly created file skips this block: it lists nothing and does not count as
  // damaged.
  if (info.st_size > 0) {
    // Read a little more than our size, so that a longer file is not taken
    // for ours.
    std::string text(size + 1, '\0');
    const ssize_t got = ::pread(fd_, text.data(), text.size(), 0);
    if (got < 0) return fail("cannot read", errno);
    text.resize(static_cast<std::size_t>(got));
    if (!ParseState(text, result.left_on)) {
      // Whatever it said is lost, so nothing can be taken as off.
      result.damaged = true;
      result.left_on.clear();
      for (int channel = 0; channel < kControlBoxChannels; ++channel) {
        for (int kind = 0; kind < kKinds; ++kind) result.left_on.push_back({channel, kind});
      }
    }
  }
  // Written whole before it is mapped: the blocks then exist, so a store
  // through the mapping never meets a full disk.
  const std::string text = StateText(result.left_on);
  // Also cuts a longer file down to the exact size ParseState demands.
  if (::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return fail("cannot write", errno);
  const ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
  // A short write sets no errno, so it is reported as a full disk.
  if (written != static_cast<ssize_t>(text.size())) return fail("cannot write", written < 0 ? errno : ENOSPC);
  // MAP_SHARED is what carries the stores made by Mark into the file; a private mapping would keep
  // them in this process.
  void* map = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) return fail("cannot map", errno);
  map_ = static_cast<char*>(map);
  size_ = text.size();
  path_ = path;
  result.ok = true;
  return result;
}

void COutputStateFile::Mark(BoxOutput output, bool may_be_on) {
  if (map_ == nullptr || output.channel < 0 || output.channel >= kControlBoxChannels ||
      output.kind < 0 || output.kind >= kKinds) {
    return;
  }
  map_[Offset(output)] = may_be_on ? '1' : '0';
}

void COutputStateFile::Close() {
  if (map_ == nullptr) return;
  std::vector<BoxOutput> listed;
  // Must be read before the unmapping. Text that does not parse counts as not clear, so the file
  // then stays for the next Open.
  const bool clear = ParseState(std::string(map_, size_), listed) && listed.empty();
  ::munmap(map_, size_);
  map_ = nullptr;
  size_ = 0;
  ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  if (clear) std::filesystem::remove(path_, ec);
  path_.clear();
}
