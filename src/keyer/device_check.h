// Which files a keying request from the network may open: only serial and parallel
// ports, found under /dev without following a link out of it, and checked before they
// are opened (opening some devices has an effect of its own, and the daemon may run as
// root). The start-up device named by the operator is not checked here.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

#include "keyer/wiring.h"

namespace velkar::keyer {

/// What a device node is for keying: a serial port with hardware behind it (not a
/// console, virtual terminal or pseudo-terminal), a parallel port (ppdev), or neither.
/// `sysfs` is the directory of /sys/dev/char (empty: decide by the device number alone).
std::optional<DeviceKind> keyingNodeKind(mode_t mode, dev_t rdev, const std::string& sysfs = "/sys/dev/char");

/// `path` with every link resolved, as long as each step stays under `root`; nullopt
/// with `problem` set when it leaves `root`, does not exist or loops.
std::optional<std::string> resolveUnder(const std::string& path, const std::string& root, std::string& problem);

/// Checks `device` (from resolveDevice) before it is opened: its path resolved under
/// /dev, the node a serial or parallel port. On success the device names the node itself
/// (no link left to swap) and has the node's kind; false with `problem` otherwise.
bool checkKeyingDevice(CwDevice& device, std::string& problem);

}  // namespace velkar::keyer
