// The key reader with its clock line and idle screen blanker.
#include "screen/key_reader.h"


#include "core/text.h"
#include "platform/keys.h"
#include "screen/main_screen.h"

namespace velkar::screen {

namespace {
constexpr double kIdleLimit = 350;  // [s] without a key before the screen is blanked

void screenBlanker(core::Station& st) {
  st.screen().clear();
  st.state.keyName = st.console.waitKey();
  st.state.displayState = "OFF";
}
}  // namespace

std::string keyNameFor(const std::string& key) {
  using namespace platform;
  if (key.empty()) return "";
  if (isExtended(key)) {
    const int code = scanCodeOf(key);
    if (code >= scan::kF1 && code <= scan::kF10) return "F" + std::to_string(code - scan::kF1 + 1);
    switch (code) {
      case scan::kF11: return "F11";
      case scan::kF12: return "F12";
      case scan::kUp: return "UP";
      case scan::kDown: return "DOWN";
      case scan::kRight: return "RIGHT";
      case scan::kLeft: return "LEFT";
      default: return "";
    }
  }
  const char c = key[0];
  if (c == kBackspace) return "BACK";
  if (c == kEnter) return "ENTER";
  if (c == '+') return "F12";
  return std::string(1, core::upperChar(c));
}

void getKey(core::Station& st) {
  for (;;) {
    const double t0 = st.hw.clockSeconds();
    std::string key;
    for (;;) {
      clockLine(st);
      const double idle = platform::elapsedSeconds(t0, st.hw.clockSeconds());
      if (idle >= kIdleLimit) {
        screenBlanker(st);
        return;
      }
      key = st.console.pollKey();
      if (!key.empty()) break;
      const double left = kIdleLimit - idle;
      st.console.idle(std::chrono::milliseconds(left < 0.5 ? static_cast<long>(left * 1000) + 1 : 500));
    }
    std::string name = keyNameFor(key);
    if (name.empty()) continue;  // an extended key not in the table: wait afresh
    st.state.keyName = std::move(name);
    return;
  }
}

}  // namespace velkar::screen
