// Port set-up at start-up and after the port screen.
#include "core/port_setup.h"

namespace velkar::core {

void preparePort(Station& st) {
  auto& s = st.state;
  st.hw.portWrite(s.portBase, s.keyUpValue);
  s.controlPort = s.portBase + 2;
  st.hw.portWrite(s.controlPort, 0);
  const int c = st.hw.portRead(s.controlPort);
  if (c % 2 == 0) {
    s.controlBit0Clear = c;
    s.controlBit0Set = c + 1;
  } else {
    s.controlBit0Set = c;
    s.controlBit0Clear = c - 1;
  }
}

}  // namespace velkar::core
