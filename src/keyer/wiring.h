// The keying daemon's devices and how its lines sit on them. Every device is bound to
// the port base kKeyerBase, so the trace reads the same whatever is keyed.
//   serial (DTR/RTS): data bit 0 keys on DTR, data bit 1 is PTT on RTS
//   parallel (ppdev): control register: pin 17 SELECT IN keys (high = key down), pin 16
//     INIT is PTT (high = on), pin 14 AUTOLF is the SSB way (low = sound card), pin 1
//     STROBE is held low; data register: band index on pins 2, 7, 8, 9 (2 the lowest bit)
//   null: like serial, on the simulated port
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morse/keying_engine.h"

namespace velkar::keyer {

inline constexpr int kKeyerBase = 0x378;
/// The control register with the key up, PTT off and the SSB way on the microphone.
inline constexpr std::uint8_t kParallelIdleControl = 0x09;

enum class DeviceKind { Null, Serial, Parallel };

struct CwDevice {
  DeviceKind kind = DeviceKind::Null;
  std::string path;  // "/dev/ttyUSB0"; empty for null
};

/// "null", a name under /dev ("ttyUSB0", "parport0") or a full path ("/dev/ttyS0");
/// nullopt with `problem` set for anything else.
std::optional<CwDevice> resolveDevice(std::string_view name, std::string& problem);

/// The state of every output line.
struct Lines {
  bool key = false;
  bool ptt = false;
  bool ssb = false;  // true: the SSB audio comes from the sound card
  int band = 0;      // 0-15
};

/// Each register write that puts the lines on a device, in order (address, value).
std::vector<std::pair<int, int>> registerWrites(DeviceKind kind, const Lines& lines);
/// The register and values the engine keys with, the other lines held as they are.
morse::KeyLine keyLineFor(DeviceKind kind, const Lines& lines);

}  // namespace velkar::keyer
