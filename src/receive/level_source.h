// Where the key-line receiver reads its line: once a pass, as a reading of the port's
// control register. The port gives that reading itself; a replayed waveform is given as
// the two readings the port was found to have, idle and active.
#pragma once
#include "platform/ports/port_bus.h"

namespace velkar::receive {

/// The received key line, read once per receive pass.
class LevelSource {
 public:
  virtual ~LevelSource() = default;
  /// The line now, as the port's control register reads.
  virtual int read() = 0;
};

/// The control register of the station's port. The address is looked at on every read,
/// so a port set up afresh is the one read.
class PortLevel final : public LevelSource {
 public:
  PortLevel(platform::PortBus& ports, const int& controlPort) : ports_(ports), controlPort_(controlPort) {}
  int read() override { return ports_.read(controlPort_); }

 private:
  platform::PortBus& ports_;
  const int& controlPort_;
};

/// A recorded key line played back on the station's clock.
class ReplayLevel final : public LevelSource {
 public:
  ReplayLevel(platform::WaveformReplay& replay, int idleReading, int activeReading)
      : replay_(replay), idle_(idleReading), active_(activeReading) {}
  int read() override { return replay_.level() ? active_ : idle_; }

 private:
  platform::WaveformReplay& replay_;
  int idle_;
  int active_;
};

}  // namespace velkar::receive
