// A USB-serial keying line, reached through the system-call seam: data bit 0 drives
// DTR or RTS, data bit 1 the other of the two (PTT), and one modem input (CTS, DSR or
// DCD) reads back as control bit 0.
#pragma once
#include <memory>
#include <string>

#include "platform/ports/port_bus.h"
#include "platform/system/sys_io.h"

namespace velkar::platform {

/// Opens "serial:/dev/ttyUSB0[:dtr|rts][:cts|dsr|dcd]" through `io` with both output
/// lines down; throws std::runtime_error naming the device and what to do about it.
std::unique_ptr<PortBackend> openSerialPort(SysIo& io, const std::string& option);

}  // namespace velkar::platform
