/*
 * Opens a serial line by name, sets it to raw mode with the requested framing and speed, and sends
 * frames to it within a time limit. A frame passes through three stages under one lock: wait for
 * the driver to take bytes, write them, then wait for its queue to empty; the pause after the
 * frame runs with the lock released. Methods ending in Locked, and FormatError, expect the caller
 * to hold mutex_, which guards the descriptor, the last error, the open count and the listener. A
 * descriptor below zero means closed, and output then fails until open succeeds again.
 */
#include "stimulus/rs232.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

#include "stimulus/serial_speed.h"

namespace {

// How often a frame's drain looks at the bytes still queued.
constexpr auto kDrainStep = std::chrono::microseconds(500);

struct SpeedCode {
  int baud_rate;
  speed_t code;
};

constexpr SpeedCode kSpeedCodes[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool IsAsciiDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool StartsWithComNoCase(std::string_view name) {
  return name.size() > 3 && (name[0] == 'c' || name[0] == 'C') &&
         (name[1] == 'o' || name[1] == 'O') && (name[2] == 'm' || name[2] == 'M');
}

}  // namespace

// Maps "COM" plus a number to a ttyS device counted from zero: "COM3" gives /dev/ttyS2, while
// "COM0" gives nullopt. Other names, including plain "COM" or "COMx", pass through unchanged as a
// path.
std::optional<std::filesystem::path> SerialDevicePath(std::string_view port_name) {
  if (port_name.empty()) return std::nullopt;
  if (StartsWithComNoCase(port_name) && IsAsciiDigits(port_name.substr(3))) {
    const std::string_view digits = port_name.substr(3);
    // Six digits at most keep std::stoi within int, so it cannot throw here; leading zeros count
    // towards the six.
    if (digits.size() > 6) return std::nullopt;
    const int number = std::stoi(std::string(digits));
    if (number < 1) return std::nullopt;
    return std::filesystem::path("/dev/ttyS" + std::to_string(number - 1));
  }
  return std::filesystem::path(std::string(port_name));
}

// Fills tio for the given framing but leaves it untouched when it returns false, because the work
// is done on a copy. stop_bits is a code, not a count: 1 is one, 2 is one and a half, 3 is two.
bool ConfigureControlBoxLine(termios& tio, int baud_rate, int parity, int stop_bits,
                             int byte_size, bool& custom_speed) {
  if (baud_rate <= 0 || parity < 0 || parity > 4 || stop_bits < 1 || stop_bits > 3 ||
      byte_size < 5 || byte_size > 8) {
    return false;
  }
  // One and a half stop bits exist only with 5 data bits (the UART sends
  // them when CSTOPB is set on a 5-bit word); two only with 6 to 8.
  if (stop_bits == 2 && byte_size != 5) return false;
  if (stop_bits == 3 && byte_size == 5) return false;

  termios line = tio;
  ::cfmakeraw(&line);
  line.c_cflag |= CLOCAL | CREAD;
  // CIBAUD holds a separate input speed (set by number through termios2 or
  // by another program); cleared, the input runs at the output speed, so
  // both speeds are set every time.
  line.c_cflag &= ~(CRTSCTS | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CIBAUD);
  line.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  line.c_cflag |= kSizes[byte_size - 5];
  // Indexed by the parity code: 0 none, 1 odd, 2 even, 3 mark, 4 space. CMSPAR turns odd into mark
  // and even into space.
  static constexpr tcflag_t kParity[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR,
                                         PARENB | CMSPAR};
  line.c_cflag |= kParity[parity];
  if (stop_bits != 1) line.c_cflag |= CSTOPB;

  // A rate missing from the table, such as 250000, keeps B38400 as a placeholder and leaves
  // custom_speed true, so the caller must set the real rate by number afterwards.
  speed_t code = B38400;
  custom_speed = true;
  for (const SpeedCode& known : kSpeedCodes) {
    if (known.baud_rate == baud_rate) {
      code = known.code;
      custom_speed = false;
      break;
    }
  }
  if (::cfsetispeed(&line, code) != 0 || ::cfsetospeed(&line, code) != 0) return false;
  tio = line;
  return true;
}

bool WaitUntilLineTakesBytes(int fd, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The time left is recomputed from a fixed deadline, so repeated signals cannot stretch the
    // wait. Rounding up turns 0.4 ms into 1 ms; rounding down would make poll return at once,
    // before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (polled > 0) {
      return (ready.revents & POLLOUT) != 0 && (ready.revents & (POLLERR | POLLNVAL)) == 0;
    }
    if (polled == 0 || errno != EINTR) return false;
  }
}

RS232::RS232(Sleeper sleeper, ReadyWaiter ready_waiter)
    : sleeper_(std::move(sleeper)), ready_waiter_(std::move(ready_waiter)) {
  // An empty std::function throws when called, so missing hooks get working defaults here and
  // output can call both unchecked.
  if (!sleeper_) sleeper_ = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  if (!ready_waiter_) ready_waiter_ = WaitUntilLineTakesBytes;
}

RS232::~RS232() { close(); }

bool RS232::open(std::string_view port_name, int baud_rate, int parity, int stop_bits,
                 int byte_size) {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    if (!OpenLocked(port_name, baud_rate, parity, stop_bits, byte_size)) return false;
    listener = open_listener_;
  }
  // Called on a copy after the lock is released, so the listener can itself call methods that take
  // mutex_, such as output.
  if (listener) listener();
  return true;
}

void RS232::SetOpenListener(const void* owner, std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  open_listener_owner_ = owner;
  open_listener_ = std::move(listener);
}

void RS232::ClearOpenListener(const void* owner) {
  std::lock_guard lock(mutex_);
  // An owner that has since been replaced must not remove its successor's listener.
  if (open_listener_owner_ != owner) return;
  open_listener_owner_ = nullptr;
  open_listener_ = {};
}

bool RS232::OpenLocked(std::string_view port_name, int baud_rate, int parity, int stop_bits,
                       int byte_size) {
  // The old line is closed before anything is checked, so a failed open leaves the port closed,
  // not on its previous device.
  CloseLocked();

  const auto path = SerialDevicePath(port_name);
  if (!path) {
    FormatError("RS232::open()   invalid port name", EINVAL);
    return false;
  }
  // O_NONBLOCK keeps open from waiting for a carrier and later keeps write from blocking when the
  // driver's buffer is full.
  const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    FormatError("RS232::open()   open() failed", errno);
    return false;
  }
  // errno is passed in as an argument, so it is read before ::close can overwrite it.
  const auto fail = [&](std::string_view message, int error_number) {
    ::close(fd);
    FormatError(message, error_number);
    return false;
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    return fail("RS232::open()   not a character device", ENOTTY);
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return fail("RS232::open()   tcgetattr() failed", errno);
  // Nobody else may open the line while the box is driven through it.
  if (::ioctl(fd, TIOCEXCL) != 0) return fail("RS232::open()   TIOCEXCL failed", errno);
  bool custom_speed = false;
  if (!ConfigureControlBoxLine(tio, baud_rate, parity, stop_bits, byte_size, custom_speed)) {
    return fail("RS232::open()   settings refused", EINVAL);
  }
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return fail("RS232::open()   tcsetattr() failed", errno);
  // Must follow tcsetattr, which would otherwise put the placeholder speed back.
  if (custom_speed && !SetLineSpeedByNumber(fd, baud_rate)) {
    return fail("RS232::open()   speed refused", errno);
  }
  fd_ = fd;
  // Counts successful opens only and is not reduced by close, so a changed value tells a caller
  // that the line was reopened.
  ++open_count_;
  return true;
}

void RS232::close() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

void RS232::CloseLocked() {
  if (fd_ < 0) return;
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

bool RS232::is_open() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

int RS232::output(const std::uint8_t* bytes, int count) {
  return output(bytes, count, kFrameTimeout);
}

int RS232::output(const std::uint8_t* bytes, int count, std::chrono::milliseconds timeout,
                  bool* reached_line) {
  if (reached_line != nullptr) *reached_line = false;
  // An empty frame succeeds even on a closed port, and without the pause.
  if (count == 0) return 0;
  {
    std::lock_guard lock(mutex_);
    if (count < 0 || bytes == nullptr || fd_ < 0) {
      FormatError("RS232::output()   port not open", EBADF);
      return -1;
    }
    // Callers can shorten the limit but not extend it beyond kFrameTimeout.
    timeout = std::min(timeout, kFrameTimeout);
    if (timeout.count() <= 0) {
      FormatError("RS232::output()   no time left", ETIMEDOUT);
      return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!ready_waiter_(fd_, timeout) || std::chrono::steady_clock::now() > deadline) {
      FormatError("RS232::output()   line not ready", ETIMEDOUT);
      return -1;
    }
    ssize_t written;
    do {
      written = ::write(fd_, bytes, static_cast<size_t>(count));
    } while (written < 0 && errno == EINTR);
    // Set once the driver has accepted at least one byte, even if the frame then fails. A caller
    // can thus tell a frame that never left from one that may have gone out in part.
    if (written > 0 && reached_line != nullptr) *reached_line = true;
    if (written != count) {
      // A frame cut short would reach the box as garbage; it counts as
      // failed, and its start must not go out later.
      FormatError("RS232::output()   write() failed", written < 0 ? errno : EIO);
      if (written > 0) ::tcflush(fd_, TCOFLUSH);
      return -1;
    }
    if (!DrainLocked(deadline)) return -1;
  }
  sleeper_(kFramePause);
  return count;
}

bool RS232::DrainLocked(std::chrono::steady_clock::time_point deadline) {
  // tcdrain() alone could wait for ever on a stuck device, and the frame
  // would leave whenever the device recovers. Wait for the driver's queue
  // to empty within the frame's time instead, then for the last bytes.
  for (;;) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
      FormatError("RS232::output()   TIOCOUTQ failed", errno);
      ::tcflush(fd_, TCOFLUSH);
      return false;
    }
    // Tested before the deadline, so a queue found empty counts as sent even if the time has just
    // run out.
    if (queued <= 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      FormatError("RS232::output()   line stalled", ETIMEDOUT);
      ::tcflush(fd_, TCOFLUSH);
      return false;
    }
    std::this_thread::sleep_for(kDrainStep);
  }
  if (::tcdrain(fd_) != 0) {
    FormatError("RS232::output()   tcdrain() failed", errno);
    return false;
  }
  return true;
}

std::string RS232::last_error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

unsigned RS232::open_count() const {
  std::lock_guard lock(mutex_);
  return open_count_;
}

// Success does not clear the stored text, so last_error describes the latest failure, not
// necessarily the latest call. Text beyond 255 characters is cut off.
void RS232::FormatError(std::string_view message, int error_number) {
  char text[256];
  std::snprintf(text, sizeof text, "%.*s: (%d) %s\n", static_cast<int>(message.size()),
                message.data(), error_number,
                std::generic_category().message(error_number).c_str());
  last_error_ = text;
}
