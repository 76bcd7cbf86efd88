// Keyboard mode, the operating mode: typed characters go out at once, the function
// keys send the canned messages, receive and log; F1 is trapped to abort sending while
// the mode lasts, and the legend is shown inverted.
#include "screen/keyboard_mode.h"

#include "logbook/entry_form.h"
#include "logbook/worked_before.h"
#include "morse/canned_messages.h"
#include "morse/sender.h"
#include "receive/sampler.h"
#include "screen/key_reader.h"
#include "screen/main_screen.h"
#include "screen/receive_status.h"

namespace velkar::screen {

namespace {
/// The prosign a bracket key stands for when typed on its own.
std::string keyboardText(const std::string& key) {
  if (key == "[") return "\\KN";
  if (key == "]") return "\\SK";
  if (key == "{") return "\\AR";
  if (key == "}") return "\\AS";
  if (key == "|") return "\\AA";
  return key;
}

/// Turns the F1 trap off however keyboard mode is left.
struct TrapGuard {
  platform::Console& console;
  ~TrapGuard() { console.trapOn(false); }
};
}  // namespace

KeyboardExit keyboardMode(core::Station& st) {
  auto& s = st.state;
  auto& screen = st.screen();
  clockLine(st);
  screen.setWindow(21, 25);
  s.keyboardModeActive = 1;
  screen.clearWindow();
  st.console.trapKey([&st] { morse::abortSending(st); });
  st.console.trapOn(true);
  TrapGuard guard{st.console};
  screen.putBlock(0, 101, s.legendImage, platform::PutMode::Inverse);
  if (s.callCheckPending == 1) logbook::workedBeforeCheck(st);

  for (;;) {
    getKey(st);
    if (s.displayState == "OFF") return KeyboardExit::Redraw;
    const std::string k = s.keyName;  // a copy: sending reuses keyName
    if (k.size() == 1) {
      s.sendBuffer = keyboardText(k);
      morse::sendText(st);
      continue;
    }
    if (k.size() == 2 && k[0] == 'F' && k[1] >= '2' && k[1] <= '8') {
      const char which = k[1];
      morse::sendCannedMessage(st, k);
      if (which == '2' || which == '3' || which == '4') screen.clearWindow();
      else if (which != '5') screen.newLine();
    } else if (k == "F9") {
      receive::receiveMorse(st);
      clearReceiveStatus(st);
    } else if (k == "F12") {
      logbook::logQso(st);
    } else if (k == "UP" || k == "DOWN" || k == "LEFT" || k == "RIGHT") {
      screen.setWindow(1, 25);
      s.keyboardModeActive = 0;
      screen.putBlock(0, 101, s.legendImage, platform::PutMode::Set);
      return KeyboardExit::Arrow;
    }
  }
}

}  // namespace velkar::screen
