// Keyboard mode, the operating mode: typed characters go out at once, the function
// keys send the canned messages, receive and log; F1 is trapped to abort sending while
// the mode lasts, and the legend is shown inverted.
#include "screen/keyboard_mode.h"

#include "logbook/entry_form.h"
#include "logbook/worked_before.h"
#include "morse/canned_messages.h"
#include "morse/code_table.h"
#include "morse/sender.h"
#include "receive/sampler.h"
#include "screen/key_reader.h"
#include "screen/main_screen.h"
#include "screen/receive_status.h"

namespace velkar::screen {

namespace {
/// A typed character as keyboard mode sends it: a bracket key as its prosign.
std::string keyboardText(char c) {
  const std::string_view prosign = morse::bracketProsign(c);
  return prosign.empty() ? std::string(1, c) : std::string(prosign);
}

/// Turns the F1 trap off however keyboard mode is left.
struct TrapGuard {
  platform::Console& console;
  ~TrapGuard() { console.trapOn(false); }
};
}  // namespace

KeyboardExit keyboardMode(core::Station& st, Key* arrow) {
  auto& s = st.state;
  auto& screen = st.screen();
  clockLine(st);
  screen.setWindow(21, 25);
  s.screen.keyboardModeActive = true;
  screen.clearWindow();
  st.console.trapKey([&st] { morse::abortSending(st); });
  st.console.trapOn(true);
  TrapGuard guard{st.console};
  screen.putBlock(0, 101, s.screen.legendImage, platform::PutMode::Inverse);
  if (s.contact.callCheckPending) logbook::workedBeforeCheck(st);

  for (;;) {
    const Key k = getKey(st);
    if (!s.screen.displayOn) return KeyboardExit::Redraw;
    const int function = k.functionNumber();
    if (k.isCharacter()) {
      s.sendBuffer = keyboardText(k.character());
      morse::sendText(st);
    } else if (function >= 2 && function <= 8) {
      morse::sendCannedMessage(st, function);
      if (function <= 4) screen.clearWindow();
      else if (function != 5) screen.newLine();
    } else if (function == 9) {
      receive::receiveMorse(st);
      clearReceiveStatus(st);
    } else if (function == 12) {
      logbook::logQso(st);
    } else if (k.isArrow()) {
      screen.setWindow(1, 25);
      s.screen.keyboardModeActive = false;
      screen.putBlock(0, 101, s.screen.legendImage, platform::PutMode::Set);
      if (arrow) *arrow = k;
      return KeyboardExit::Arrow;
    }
  }
}

}  // namespace velkar::screen
