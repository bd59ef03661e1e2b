/*
 * Sets and reads a terminal's speed as a plain number through the Linux termios2 ioctls, keeping
 * no state between calls.
 */
#include "stimulus/serial_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetLineSpeedByNumber(int fd, int baud_rate) {
  if (baud_rate <= 0) return false;
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
  // The settings just read are kept except for the speed bits. The input speed has its own field,
  // IBSHIFT bits above the output one.
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  tio.c_ispeed = static_cast<speed_t>(baud_rate);
  tio.c_ospeed = static_cast<speed_t>(baud_rate);
  return ::ioctl(fd, TCSETS2, &tio) == 0;
}

std::optional<int> ReadLineSpeedByNumber(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
  return static_cast<int>(tio.c_ospeed);
}

std::optional<LineSpeeds> ReadLineSpeeds(int fd) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
  return LineSpeeds{static_cast<int>(tio.c_ispeed), static_cast<int>(tio.c_ospeed)};
}
