#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The serial line to the stimulus control box. It only moves bytes: every
// frame is written whole, drained, and followed by a pause of 100 ms, which
// the box needs between commands. Nothing is ever read back.
//
// A frame that has not left the port within its time limit (at most one
// second) fails, and whatever of it is still queued is discarded: a stalled
// line never lets a frame out late.
//
// Thread-safe: open, close and output exclude each other, so a reopen from
// the settings dialog never meets a write from an executor's worker.
class RS232 {
 public:
  using Sleeper = std::function<void(std::chrono::milliseconds)>;
  // Waits until the open line `fd` takes more bytes, at most `timeout`;
  // true when it does.
  using ReadyWaiter = std::function<bool(int fd, std::chrono::milliseconds timeout)>;
  static constexpr std::chrono::milliseconds kFramePause{100};
  // The longest a frame may take to leave the port.
  static constexpr std::chrono::milliseconds kFrameTimeout{1000};

  // `sleeper` makes the pause after each frame; by default the calling
  // thread sleeps. `ready_waiter` waits for room on the line; by default
  // poll(). Tests give a virtual clock's.
  explicit RS232(Sleeper sleeper = {}, ReadyWaiter ready_waiter = {});
  ~RS232();
  RS232(const RS232&) = delete;
  RS232& operator=(const RS232&) = delete;

  // Closes the port if open, then opens the named one in raw mode with the
  // given settings: baud rate in bit/s; parity 0 none, 1 odd, 2 even,
  // 3 mark, 4 space; stop bits 1 one, 2 one and a half, 3 two; byte size 5
  // to 8. "comN" names /dev/ttyS(N-1); any other name must be a character
  // device on which tcgetattr succeeds. The device is held exclusively.
  // False, with the port closed and the last error text set, when the name
  // is refused, the device cannot be opened, or the settings are not valid
  // (one and a half stop bits exist only with 5 data bits, two only with 6
  // to 8).
  bool open(std::string_view port_name, int baud_rate, int parity, int stop_bits,
            int byte_size);
  void close();
  bool is_open() const;

  // Writes `count` bytes as one frame, waits until they have left, then
  // pauses. The number written (always `count`); 0 when count is 0; -1 when
  // the port is closed, the write fails or stays short, or the frame has
  // not left within kFrameTimeout.
  int output(const std::uint8_t* bytes, int count);
  // The same within `timeout` (capped at kFrameTimeout): -1 at once when it
  // is not positive. `reached_line`, when given, tells whether any byte of
  // the frame was handed to the line: a failed frame may then have reached
  // the box all the same, whole or cut.
  int output(const std::uint8_t* bytes, int count, std::chrono::milliseconds timeout,
             bool* reached_line = nullptr);

  // "message: (errno) system text\n" of the last failure, at most 255 bytes.
  std::string last_error() const;
  // Counts the successful opens, so a user of the port can tell that the
  // device behind it may have changed.
  unsigned open_count() const;
  // Called after every successful open, on the opening thread, so that the
  // user of the port learns at once that the line may work again. One
  // listener at a time; ClearOpenListener removes it only for its owner.
  void SetOpenListener(const void* owner, std::function<void()> listener);
  void ClearOpenListener(const void* owner);

 private:
  void FormatError(std::string_view message, int error_number);
  bool OpenLocked(std::string_view port_name, int baud_rate, int parity, int stop_bits,
                  int byte_size);
  void CloseLocked();
  bool DrainLocked(std::chrono::steady_clock::time_point deadline);

  mutable std::mutex mutex_;
  Sleeper sleeper_;
  ReadyWaiter ready_waiter_;
  std::function<void()> open_listener_;
  const void* open_listener_owner_ = nullptr;
  int fd_ = -1;
  unsigned open_count_ = 0;
  std::string last_error_;
};

// The device a "Port" setting names: "comN" (any case, N from 1) is
// /dev/ttyS(N-1); every other non-empty text is taken as a path unchanged.
// nullopt for an empty name or "com0".
std::optional<std::filesystem::path> SerialDevicePath(std::string_view port_name);

// poll() for POLLOUT on `fd`, at most `timeout`, again after a signal.
bool WaitUntilLineTakesBytes(int fd, std::chrono::milliseconds timeout);

// Fills `tio` (as read from the device) for the control box's line: raw,
// CLOCAL and CREAD, no flow control, no parity checking on input, the given
// speed, parity (mark and space through CMSPAR), data bits and stop bits.
// False, leaving `tio` unchanged, for a value outside its range or an
// impossible stop-bit combination. A speed with no B-constant sets B38400
// and `custom_speed` to true: the caller then sets it by number.
bool ConfigureControlBoxLine(termios& tio, int baud_rate, int parity, int stop_bits,
                             int byte_size, bool& custom_speed);
