// STUB: replaced by the hardware work (port_ppdev.cpp, port_serial.cpp).
#include <stdexcept>

#include "platform/port_bus.h"

namespace velkar::platform {
std::unique_ptr<PortBackend> openPpdevPort(const std::string& device) {
  throw std::runtime_error("parallel ports are not supported yet: " + device);
}
std::unique_ptr<PortBackend> openSerialPort(const std::string& spec) {
  throw std::runtime_error("serial ports are not supported yet: " + spec);
}
}  // namespace velkar::platform
