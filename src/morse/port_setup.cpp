// Port set-up at start-up and after the port screen.
#include "morse/port_setup.h"

#include "morse/keying_engine.h"
#include "morse/timing.h"

namespace velkar::morse {

// Releases the key line first, then lets the parity of the reading at portBase + 2 decide which of
// the pair was seen: 4 or 5 both give clear 4 and set 5.
void preparePort(core::Station& st) {
  auto& s = st.state;
  const KeyingSetup keying = keyingOf(s);
  KeyingEngine(st.hw, keying).keyUp();
  s.port.controlPort = s.settings.portBase + 2;
  st.hw.portWrite(s.port.controlPort, 0);
  const int c = st.hw.portRead(s.port.controlPort);
  if (c % 2 == 0) {
    s.port.controlBit0Clear = c;
    s.port.controlBit0Set = c + 1;
  } else {
    s.port.controlBit0Set = c;
    s.port.controlBit0Clear = c - 1;
  }
}

}  // namespace velkar::morse
