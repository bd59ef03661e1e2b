#pragma once

#include <optional>

// Line speeds by number, for rates that have no B-constant (14400, 56000,
// 128000, 256000 bit/s). Linux takes them through termios2 and BOTHER, whose
// header cannot meet <termios.h> in one file.

// Sets input and output speed of the open terminal `fd` to `baud_rate`.
bool SetLineSpeedByNumber(int fd, int baud_rate);
// The output speed of the open terminal `fd` in bit/s; nullopt on failure.
std::optional<int> ReadLineSpeedByNumber(int fd);

// Both speeds of a line in bit/s, as the driver holds them.
struct LineSpeeds {
  int input;
  int output;
  bool operator==(const LineSpeeds&) const = default;
};
std::optional<LineSpeeds> ReadLineSpeeds(int fd);
