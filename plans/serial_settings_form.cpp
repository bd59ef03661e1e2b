/*
 * Converts serial settings to list positions and back, and decides whether a choice may be
 * accepted. ChoiceFromSettings preselects the lists, RefuseChoice checks what was picked, and
 * SettingsFromChoice turns it into values for ApplySerialSettings to open and store. Both
 * conversions need the same port list, and their offsets for byte size (5) and stop bits (1) must
 * change together.
 */
#include "plans/serial_settings_form.h"

#include <algorithm>

#include "base/ini_file.h"
#include "stimulus/rs232.h"

namespace {

// Position of a value in a run of consecutive numbers: with first 5 and count 4, 8 gives 3 and 9
// gives -1.
int PositionIn(int value, int first, int count) {
  return value >= first && value < first + count ? value - first : -1;
}

}  // namespace

const std::vector<int>& SerialBaudRates() {
  // The rate itself is stored, not its position, so inserting a rate leaves saved settings valid.
  static const std::vector<int> rates = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
  return rates;
}

const std::vector<std::string>& SerialParityNames() {
  // Here the position is what gets stored, so reordering the names would change the meaning of
  // saved settings.
  static const std::vector<std::string> names = {"NONE", "ODD", "EVEN", "MARK", "SPACE"};
  return names;
}

const std::vector<std::string>& SerialByteSizeNames() {
  static const std::vector<std::string> names = {"5位", "6位", "7位", "8位"};
  return names;
}

const std::vector<std::string>& SerialStopBitNames() {
  static const std::vector<std::string> names = {"1位", "1.5位", "2位"};
  return names;
}

SerialChoice ChoiceFromSettings(const SerialSettings& settings, const std::vector<std::string>& ports) {
  SerialChoice choice;
  const auto port = std::find(ports.begin(), ports.end(), settings.port);
  // A port that is not listed leaves -1, which RefuseChoice later turns into a request to pick
  // one.
  if (port != ports.end()) choice.port = static_cast<int>(port - ports.begin());
  const auto& rates = SerialBaudRates();
  const auto rate = std::find(rates.begin(), rates.end(), settings.baud_rate);
  if (rate != rates.end()) choice.baud_rate = static_cast<int>(rate - rates.begin());
  choice.parity = PositionIn(settings.parity, 0, 5);
  choice.byte_size = PositionIn(settings.byte_size, 5, 4);
  choice.stop_bits = PositionIn(settings.stop_bits, 1, 3);
  return choice;
}

bool StopBitsFit(int stop_bits_position, int byte_size_position) {
  if (stop_bits_position < 0 || byte_size_position < 0) return true;
  const bool five_bits = byte_size_position == 0;
  // Position 1 is one and a half bits and position 2 is two, so 2 passes with byte size position 3
  // (8 bits) but not with 0 (5 bits).
  if (stop_bits_position == 1) return five_bits;
  if (stop_bits_position == 2) return !five_bits;
  return true;
}

std::optional<std::string> RefuseChoice(const SerialChoice& choice, int port_count) {
  // The first failing check decides the message. The range checks must precede StopBitsFit, which
  // accepts unchosen positions.
  if (choice.port < 0 || choice.port >= port_count) return "请选择串口号";
  if (choice.baud_rate < 0 || choice.baud_rate >= static_cast<int>(SerialBaudRates().size())) {
    return "请选择波特率";
  }
  if (choice.parity < 0 || choice.parity >= 5) return "请选择校验位";
  if (choice.byte_size < 0 || choice.byte_size >= 4) return "请选择数据位";
  if (choice.stop_bits < 0 || choice.stop_bits >= 3) return "请选择停止位";
  if (!StopBitsFit(choice.stop_bits, choice.byte_size)) {
    return "1.5位停止位只能用于5位数据位, 2位停止位只能用于6到8位数据位";
  }
  return std::nullopt;
}

SerialSettings SettingsFromChoice(const SerialChoice& choice, const std::vector<std::string>& ports) {
  SerialSettings settings;
  // at() throws for a bad port or rate position, but the other three are plain arithmetic: an
  // unchosen byte size would become 4.
  settings.port = ports.at(static_cast<std::size_t>(choice.port));
  settings.baud_rate = SerialBaudRates().at(static_cast<std::size_t>(choice.baud_rate));
  settings.parity = choice.parity;
  settings.byte_size = choice.byte_size + 5;
  settings.stop_bits = choice.stop_bits + 1;
  return settings;
}

bool WriteSerialSettings(CIniFile& config, const SerialSettings& settings) {
  bool ok = config.WriteString("Serial", "Port", settings.port);
  // The write stands before "&& ok" so that it still runs after an earlier one failed.
  ok = config.WriteInt("Serial", "BaudRate", settings.baud_rate) && ok;
  ok = config.WriteInt("Serial", "Parity", settings.parity) && ok;
  ok = config.WriteInt("Serial", "StopBits", settings.stop_bits) && ok;
  ok = config.WriteInt("Serial", "ByteSize", settings.byte_size) && ok;
  return ok;
}

bool ApplySerialSettings(RS232& port, CIniFile& config, const SerialSettings& settings) {
  port.open(settings.port, settings.baud_rate, settings.parity, settings.stop_bits,
            settings.byte_size);
  return WriteSerialSettings(config, settings);
}
