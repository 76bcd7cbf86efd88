// Element timing and keying. Counts are whole numbers held in single precision and every
// wait is a run of Pacer iterations, so the calibrated delayCount sets all of it.
#include "morse/timing.h"

#include <algorithm>
#include <cmath>

namespace velkar::morse {

void computeTiming(core::ProgramState& s) {
  // A speed below 1 can only come from a damaged cw.dat; timed as the slowest speed rather
  // than dividing by zero, which would hold the key down for ever on the first element.
  const int wpm = s.speedWpm >= 1 ? s.speedWpm : 5;
  // Units per second (speed / 1.2) is rounded to single precision before the division,
  // and the products are single precision too: the counts this station has always used.
  const float unitsPerSecond = static_cast<float>(wpm / 1.2);
  s.unitCount = std::floor(static_cast<float>(s.delayCount) / unitsPerSecond);
  s.ditOnCount = std::floor(s.unitCount * static_cast<float>(s.weightFactor));
  s.elementGapCount = 2 * s.unitCount - s.ditOnCount;
  s.dahOnCount = 2 * s.unitCount + s.ditOnCount;
}

void setSpeed(core::Station& st, double x) {
  x = std::clamp(x, 5.0, 60.0);
  st.state.speedWpm = static_cast<int>(std::floor(x + 0.5));
  computeTiming(st.state);
}

void delayLoop(core::Station& st, double n) { st.hw.pacer().delay(n); }

namespace {
// Tone on just before the key closes and off just after it opens; the key line is up
// when the element is over, even if the abort handler released it earlier.
void keyElement(core::Station& st, float onCount) {
  const auto& s = st.state;
  const bool sidetone = s.sidetoneOn == 1;
  if (sidetone) st.hw.tone(s.sidetoneHz, 50);
  st.hw.portWrite(s.portBase, s.keyDownValue);
  delayLoop(st, onCount);
  st.hw.portWrite(s.portBase, s.keyUpValue);
  if (sidetone) st.hw.tone(s.sidetoneHz, 0);
  delayLoop(st, s.elementGapCount);
}
}  // namespace

void sendDit(core::Station& st) { keyElement(st, st.state.ditOnCount); }

void sendDah(core::Station& st) { keyElement(st, st.state.dahOnCount); }

void sendPattern(core::Station& st, const std::string& pattern) {
  for (char symbol : pattern) {
    if (symbol == '.') sendDit(st);
    else sendDah(st);
  }
  characterGap(st);
}

void characterGap(core::Station& st) { delayLoop(st, 3 * st.state.unitCount); }

void wordGap(core::Station& st) { delayLoop(st, 4 * st.state.unitCount); }

}  // namespace velkar::morse
