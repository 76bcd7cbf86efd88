// The station's element timing and keying, through the keying engine with the settings
// of the moment: the calibrated delayCount sets every length.
#include "morse/timing.h"

#include <algorithm>
#include <cmath>

#include "core/config_file.h"
#include "morse/keying_engine.h"

namespace velkar::morse {

KeyingSetup keyingOf(const core::ProgramState& s) {
  KeyingSetup k;
  k.timing = elementTiming(s.settings.speedWpm, s.settings.weightFactor, s.settings.delayCount);
  k.line = {s.settings.portBase, s.port.keyDownValue, s.port.keyUpValue};
  k.sidetone = s.settings.sidetoneOn;
  k.sidetoneHz = s.settings.sidetoneHz;
  return k;
}

void setSpeed(core::Station& st, double x) { st.state.settings.speedWpm = core::wholeInRange(x, 5, 60); }

void sendDit(core::Station& st) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine(st.hw, k).element(k.timing.ditOnCount);
}

void sendDah(core::Station& st) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine(st.hw, k).element(k.timing.dahOnCount);
}

void sendPattern(core::Station& st, KeyingEngine& engine, const std::string& pattern) {
  const ElementTiming& timing = engine.setup().timing;
  // A stop (Ctrl+Z) drops the character in progress: once the program runs again, no
  // more of it is keyed, so nothing goes out after fg that the operator did not key then.
  const unsigned resumptions = st.console.resumptions();
  for (const char symbol : pattern) {
    if (st.console.resumptions() != resumptions) return;
    engine.element(symbol == '.' ? timing.ditOnCount : timing.dahOnCount);
  }
  if (st.console.resumptions() == resumptions) engine.characterGap();
}

void sendPattern(core::Station& st, const std::string& pattern) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine engine(st.hw, k);
  sendPattern(st, engine, pattern);
}

}  // namespace velkar::morse
