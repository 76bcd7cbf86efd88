// The station's part of receive is choosing: the receive loops read only what they are given.
#include "screen/station_receive.h"

#include <optional>

#include "receive/audio_loop.h"
#include "receive/level_source.h"

namespace velkar::screen {

void receiveMorse(core::Station& st, const receive::PrintObserver& observer) {
  const platform::ReceiveInput& input = st.hw.receiveInput();
  const auto& s = st.state;
  if (input.audio) {
    const double pitch = input.autoPitch ? 0 : (input.pitchHz > 0 ? input.pitchHz : s.settings.sidetoneHz);
    receive::receiveAudio(st.console, *input.audio, pitch, s.settings.speedWpm, observer);
    return;
  }
  const receive::KeyLineSettings settings{s.settings.speedWpm, s.settings.delayCount, s.port.controlBit0Clear,
                                          s.port.controlBit0Set};
  receive::PortLevel port(st.hw.ports(), s.port.controlPort);
  // A replay stands in for the key line of a simulated port; a device's own line is read.
  std::optional<receive::ReplayLevel> replay;
  if (input.replay && st.hw.ports().simulated(s.port.controlPort))
    replay.emplace(*input.replay, s.port.controlBit0Clear, s.port.controlBit0Set);
  receive::LevelSource& line = replay ? static_cast<receive::LevelSource&>(*replay) : port;
  receive::KeyLineReceiver(st.console, st.hw.pacer(), line, settings, observer).run();
}

}  // namespace velkar::screen
