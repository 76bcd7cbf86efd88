// The key reader with its clock line and idle screen blanker.
#include "screen/key_reader.h"

#include "core/text.h"
#include "platform/terminal/keys.h"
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

bool Key::isArrow() const {
  return name_ == KeyName::Up || name_ == KeyName::Down || name_ == KeyName::Left || name_ == KeyName::Right;
}

Key Key::fromCode(const std::string& code) {
  using namespace platform;
  Key key;
  if (code.empty()) return key;
  if (isExtended(code)) {
    const int scanCode = scanCodeOf(code);
    if (scanCode >= scan::kF1 && scanCode <= scan::kF10) key = function(scanCode - scan::kF1 + 1);
    else if (scanCode == scan::kF11) key = function(11);
    else if (scanCode == scan::kF12) key = function(12);
    else if (scanCode == scan::kUp) key = named(KeyName::Up);
    else if (scanCode == scan::kDown) key = named(KeyName::Down);
    else if (scanCode == scan::kRight) key = named(KeyName::Right);
    else if (scanCode == scan::kLeft) key = named(KeyName::Left);
    else return key;
  } else if (code[0] == kBackspace) {
    key = named(KeyName::Back);
  } else if (code[0] == kEnter) {
    key = named(KeyName::Enter);
  } else if (code[0] == '+') {
    key = function(12);
  } else {
    key = character(core::upperChar(code[0]));
  }
  key.code_ = code;
  return key;
}

Key getKey(core::Station& st, const std::function<bool()>& watch) {
  for (;;) {
    double t0 = st.hw.monotonicSeconds();
    std::string code;
    for (;;) {
      clockLine(st);
      showRigLine(st);
      const double idle = st.hw.monotonicSeconds() - t0;
      if (idle >= kIdleLimit) {
        screenBlanker(st);
        return Key();
      }
      code = st.console.pollKey();
      if (!code.empty()) break;
      if (watch) {
        if (watch()) t0 = st.hw.monotonicSeconds();
        st.console.idle(std::chrono::microseconds(500));
        continue;
      }
      const double left = kIdleLimit - idle;
      st.console.idle(std::chrono::milliseconds(left < 0.5 ? static_cast<long>(left * 1000) + 1 : 500));
    }
    const Key key = Key::fromCode(code);
    if (!key.none()) return key;
    // An extended key no screen uses: wait afresh.
  }
}

}  // namespace velkar::screen
