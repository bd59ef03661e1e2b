#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stimulus/control_box.h"

class CIniFile;
class RS232;

// The lists of the serial settings dialog and the rules between them. A
// choice is a list position, -1 when nothing is chosen.

// The 15 rates offered, in bit/s.
const std::vector<int>& SerialBaudRates();
// "NONE", "ODD", "EVEN", "MARK", "SPACE": position = the stored "Parity".
const std::vector<std::string>& SerialParityNames();
// "5位" to "8位": position + 5 = the stored "ByteSize".
const std::vector<std::string>& SerialByteSizeNames();
// "1位", "1.5位", "2位": position + 1 = the stored "StopBits".
const std::vector<std::string>& SerialStopBitNames();

struct SerialChoice {
  int port = -1;
  int baud_rate = -1;
  int parity = -1;
  int byte_size = -1;
  int stop_bits = -1;
};

// The positions of stored settings: the port whose name equals "Port"
// exactly (so "com1" picks none of the listed device names), and each value
// that has an entry.
SerialChoice ChoiceFromSettings(const SerialSettings& settings, const std::vector<std::string>& ports);

// Whether the line can have those stop bits with those data bits: one and a
// half only with 5 data bits, two only with 6 to 8 (a UART sends one and a
// half where two are asked for on a 5-bit word). True while either is not
// chosen.
bool StopBitsFit(int stop_bits_position, int byte_size_position);

// Why OK is refused ("请选择串口号" and the like), or nullopt.
std::optional<std::string> RefuseChoice(const SerialChoice& choice, int port_count);

// The settings of a choice that RefuseChoice accepts.
SerialSettings SettingsFromChoice(const SerialChoice& choice, const std::vector<std::string>& ports);

// Writes section "Serial" in the order "Port", "BaudRate", "Parity",
// "StopBits", "ByteSize"; false when any write failed.
bool WriteSerialSettings(CIniFile& config, const SerialSettings& settings);

// The dialog's OK: reopens `port` with the settings at once (whether that
// worked is not shown, and the control box stays as connected as it was)
// and writes them to section "Serial". False when writing failed.
bool ApplySerialSettings(RS232& port, CIniFile& config, const SerialSettings& settings);
