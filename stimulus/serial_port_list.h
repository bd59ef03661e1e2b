#pragma once

#include <filesystem>
#include <string>
#include <vector>

// One serial device of the machine, as the serial settings list it.
struct SerialPortInfo {
  std::string name;         // the device path, usable as the "Port" setting
  std::string description;  // the driver behind it ("serial8250", "ftdi_sio"), may be empty
};

// The machine's serial devices: every terminal under `sys_class_tty` that
// sits on a device (virtual consoles and pseudo-terminals do not), except
// legacy UART slots the kernel found no UART for (port type 0). Named under
// `dev`, in natural order (ttyS2 before ttyS10).
std::vector<SerialPortInfo> EnumSerialPorts(
    const std::filesystem::path& sys_class_tty = "/sys/class/tty",
    const std::filesystem::path& dev = "/dev");
