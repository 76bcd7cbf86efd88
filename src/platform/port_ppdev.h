// A parallel port through Linux ppdev, reached through the system-call seam.
// Data bit 0 (pin 2) keys the transmitter; the received key line is pin 15 (nERROR),
// which a key pulls to ground, and reads back as bit 0 of the control register.
#pragma once
#include <memory>
#include <string>

#include "platform/port_bus.h"
#include "platform/sys_io.h"

namespace velkar::platform {

/// Opens and claims `device` through `io`, with the data register at 0; throws
/// std::runtime_error naming the device and what to do about a failure.
std::unique_ptr<PortBackend> openPpdevPort(SysIo& io, const std::string& device);

}  // namespace velkar::platform
