// Which backend a --port device gets: the serial prefix, or the kind of device file.
#include <filesystem>
#include <stdexcept>

#include "platform/ports/port_bus.h"

namespace velkar::platform {

namespace {
// Chooses a serial or a parallel backend from the device text: the prefix decides first, then the
// resolved path, and whatever is left goes to ppdev.
constexpr const char* kSerialPrefix = "serial:";
}

bool isSerialDevice(const std::string& device) {
  const std::string path = device.substr(0, device.find(':'));
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  // A link is judged by its target. A path that cannot be resolved is judged as written, so an
  // absent /dev/ttyUSB0 still counts as serial.
  const std::string name = ec ? path : real.string();
  return name.rfind("/dev/tty", 0) == 0 || name.rfind("/dev/pts/", 0) == 0 || name.rfind("/dev/serial/", 0) == 0;
}

std::unique_ptr<PortBackend> openPortDevice(const std::string& device) {
  if (device.rfind(kSerialPrefix, 0) == 0) return openSerialPort(device);
  if (isSerialDevice(device)) return openSerialPort(kSerialPrefix + device);
  try {
    return openPpdevPort(device);
  } catch (const std::runtime_error& e) {
    // The name already says parallel port, so the serial hint would mislead.
    if (device.rfind("/dev/parport", 0) == 0) throw;
    throw std::runtime_error(std::string(e.what()) + "; a serial port is written " + kSerialPrefix + device);
  }
}

}  // namespace velkar::platform
