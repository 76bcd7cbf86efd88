// The key reader with its clock line and idle screen blanker.
#include "screen/key_reader.h"

#include "screen/main_screen.h"
#include "screen/rig_line.h"

namespace velkar::screen {

namespace {
constexpr double kIdleLimit = 350;  // [s] without a key before the screen is blanked

void screenBlanker(core::Station& st) {
  st.screen().clear();
  st.console.waitKey();  // it only wakes the screen
  st.state.screen.displayOn = false;
}
}  // namespace

Key readableKey(Key key) {
  if (key.is(KeyName::Other)) return Key();
  if (key.is('+')) return Key::function(12);
  return key.upper();
}

Key getKey(core::Station& st, const std::function<bool()>& watch) {
  for (;;) {
    double t0 = st.hw.monotonicSeconds();
    Key key;
    for (;;) {
      clockLine(st);
      showRigLine(st);
      const double idle = st.hw.monotonicSeconds() - t0;
      if (idle >= kIdleLimit) {
        screenBlanker(st);
        return Key();
      }
      key = st.console.pollKey();
      if (!key.none()) break;
      if (watch) {
        if (watch()) t0 = st.hw.monotonicSeconds();
        st.console.idle(std::chrono::microseconds(500));
        continue;
      }
      const double left = kIdleLimit - idle;
      st.console.idle(std::chrono::milliseconds(left < 0.5 ? static_cast<long>(left * 1000) + 1 : 500));
    }
    key = readableKey(key);
    if (!key.none()) return key;
    // An extended key no screen uses: wait afresh.
  }
}

}  // namespace velkar::screen
