/*
 * Lists terminals by walking a sysfs directory: entries without a device or with an empty UART
 * slot are dropped, the rest get a path under dev and their driver's name. Sorting comes last
 * because directory order is unspecified. A directory that cannot be read ends the walk through
 * the error code, so the caller gets what was gathered so far.
 */
#include "stimulus/serial_port_list.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// "ttyS10" sorts after "ttyS2": runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9';
    const bool db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
      while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
      const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      // Without leading zeros the longer run is the larger number, so runs of any length compare
      // with no conversion that could overflow: "10" against "2" is decided by length.
      const size_t za = na.find_first_not_of('0'), zb = nb.find_first_not_of('0');
      const std::string va = za == std::string::npos ? "" : na.substr(za);
      const std::string vb = zb == std::string::npos ? "" : nb.substr(zb);
      if (va.size() != vb.size()) return va.size() < vb.size();
      if (va != vb) return va < vb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

// A legacy UART slot reports its port type; 0 means no UART answered there.
bool IsEmptyUartSlot(const fs::path& entry) {
  std::ifstream type(entry / "type");
  // An entry with no type attribute is not such a slot and stays in the list.
  if (!type) return false;
  int value = -1;
  type >> value;
  return value == 0;
}

}  // namespace

std::vector<SerialPortInfo> EnumSerialPorts(const fs::path& sys_class_tty, const fs::path& dev) {
  std::vector<SerialPortInfo> ports;
  std::error_code ec;
  for (fs::directory_iterator it(sys_class_tty, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path entry = it->path();
    std::error_code link_ec;
    if (!fs::exists(entry / "device", link_ec)) continue;
    if (IsEmptyUartSlot(entry)) continue;
    SerialPortInfo port;
    port.name = (dev / entry.filename()).string();
    const fs::path driver = fs::read_symlink(entry / "device" / "driver", link_ec);
    // A failed link read only leaves the description empty; the port is still listed.
    if (!link_ec) port.description = driver.filename().string();
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return NaturalLess(a.name, b.name);
  });
  return ports;
}
