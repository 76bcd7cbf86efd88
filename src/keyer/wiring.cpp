// Device names and register values of the keying daemon's wiring.
#include "keyer/wiring.h"

#include <algorithm>

#include "keyer/protocol.h"

namespace velkar::keyer {

namespace {

// Key down with PTT on gives 3. Band and SSB way have no line here.
int serialData(const Lines& l) { return (l.key ? 1 : 0) | (l.ptt ? 2 : 0); }

// All lines off give 0x01 | 0x08 = 0x09, the value of kParallelIdleControl; key down with PTT on
// gives 0x05.
int parallelControl(const Lines& l) {
  // SELECT IN and AUTOLF are inverted between the register and the pin, INIT is not.
  return 0x01 | (l.key ? 0 : 0x08) | (l.ptt ? 0x04 : 0) | (l.ssb ? 0x02 : 0);
}

// Band 10 gives 0x20 | 0x80 = 0xA0. Bits above the fourth are dropped, so 16 would read as band 0.
int parallelData(const Lines& l) {
  const int b = l.band;
  return (b & 1) | ((b & 2) << 4) | ((b & 4) << 4) | ((b & 8) << 4);  // pins 2, 7, 8, 9
}

bool plainName(std::string_view name) {
  // ".." would climb out of /dev, and an empty part comes from a doubled or trailing slash.
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::optional<CwDevice> resolveDevice(std::string_view name, std::string& problem) {
  if (name == "null") return CwDevice{DeviceKind::Null, ""};
  std::string_view base = name;
  std::string path;
  if (!name.empty() && name.front() == '/') {
    // Only devices: a request from the network must not make the daemon open a file.
    const auto slash = name.rfind('/');
    base = name.substr(slash + 1);
    path = std::string(name);
    bool plain = name.rfind("/dev/", 0) == 0;
    // Checks each part after "/dev/", which is 5 characters long. The <= admits one last empty
    // part, so "/dev/" itself is refused.
    for (size_t from = 5; plain && from <= name.size();) {
      const size_t to = std::min(name.find('/', from), name.size());
      plain = plainName(name.substr(from, to - from));
      from = to + 1;
    }
    if (!plain) {
      problem = shortQuote(name, 64) + " is not a device under /dev";
      return std::nullopt;
    }
    return CwDevice{base.rfind("parport", 0) == 0 ? DeviceKind::Parallel : DeviceKind::Serial, path};
  }
  // A bare name must start with tty or parport; a full path needs no such prefix and counts as
  // serial unless its last part starts with parport.
  if (!plainName(base) || (base.rfind("tty", 0) != 0 && base.rfind("parport", 0) != 0)) {
    problem = shortQuote(name, 64) +
              " is no keying device (a serial port ttyS0, ttyUSB0, a parallel port parport0, a path, or null)";
    return std::nullopt;
  }
  return CwDevice{base.rfind("parport", 0) == 0 ? DeviceKind::Parallel : DeviceKind::Serial,
                  "/dev/" + std::string(base)};
}

// The data register comes first, so the band is out before the control write that can key.
std::vector<std::pair<int, int>> registerWrites(DeviceKind kind, const Lines& lines) {
  if (kind == DeviceKind::Parallel)
    return {{kKeyerBase, parallelData(lines)}, {kKeyerBase + 2, parallelControl(lines)}};
  return {{kKeyerBase, serialData(lines)}};
}

// The key state in lines is ignored. With PTT on, serial gives 3 for down and 2 for up, so keying
// leaves PTT alone.
morse::KeyLine keyLineFor(DeviceKind kind, const Lines& lines) {
  Lines down = lines, up = lines;
  down.key = true;
  up.key = false;
  if (kind == DeviceKind::Parallel) return {kKeyerBase + 2, parallelControl(down), parallelControl(up)};
  return {kKeyerBase, serialData(down), serialData(up)};
}

}  // namespace velkar::keyer
