// Port set-up at start-up and after the port screen.
#include "core/port_setup.h"

namespace velkar::core {

void preparePort(Station& st) {
  auto& s = st.state;
  st.hw.portWrite(s.settings.portBase, s.port.keyUpValue);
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

}  // namespace velkar::core
