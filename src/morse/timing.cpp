// The station's element timing and keying, through the keying engine with the settings
// of the moment: the calibrated delayCount sets every length.
#include "morse/timing.h"

#include <algorithm>
#include <cmath>

#include "morse/keying_engine.h"

namespace velkar::morse {

namespace {
KeyingSetup keyingOf(const core::ProgramState& s) {
  KeyingSetup k;
  k.timing = {s.unitCount, s.ditOnCount, s.elementGapCount, s.dahOnCount};
  k.line = {s.portBase, s.keyDownValue, s.keyUpValue};
  k.sidetone = s.sidetoneOn;
  k.sidetoneHz = s.sidetoneHz;
  return k;
}
}  // namespace

void computeTiming(core::ProgramState& s) {
  const ElementTiming t = elementTiming(s.speedWpm, s.weightFactor, s.delayCount);
  s.unitCount = t.unitCount;
  s.ditOnCount = t.ditOnCount;
  s.elementGapCount = t.elementGapCount;
  s.dahOnCount = t.dahOnCount;
}

void setSpeed(core::Station& st, double x) {
  x = std::clamp(x, 5.0, 60.0);
  st.state.speedWpm = static_cast<int>(std::floor(x + 0.5));
  computeTiming(st.state);
}

void delayLoop(core::Station& st, double n) { st.hw.pacer().delay(n); }

void sendDit(core::Station& st) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine(st.hw, k).element(k.timing.ditOnCount);
}

void sendDah(core::Station& st) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine(st.hw, k).element(k.timing.dahOnCount);
}

void sendPattern(core::Station& st, const std::string& pattern) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine(st.hw, k).keyPattern(pattern);
}

void characterGap(core::Station& st) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine(st.hw, k).characterGap();
}

void wordGap(core::Station& st) {
  const KeyingSetup k = keyingOf(st.state);
  KeyingEngine(st.hw, k).wordGap();
}

}  // namespace velkar::morse
