// A parallel port through Linux ppdev, reached through the system-call seam.
// Data bit 0 (pin 2) keys the transmitter; the received key line is pin 15 (nERROR),
// which a key pulls to ground, and reads back as bit 0 of the control register.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ports/port_bus.h"
#include "platform/system/sys_io.h"

namespace velkar::platform {

/// Opens and claims `device` through `io`, with the data register at 0; throws
/// std::runtime_error naming the device and what to do about a failure. With
/// `idleControl`, the control register is set to it at once and again on release, for
/// wiring that keys on the control lines.
std::unique_ptr<PortBackend> openPpdevPort(SysIo& io, const std::string& device,
                                           std::optional<std::uint8_t> idleControl = std::nullopt);

}  // namespace velkar::platform
