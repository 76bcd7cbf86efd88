// Keyboard mode, the operating mode: typed characters go out at once, the function
// keys send the canned messages, receive and log; F1 is trapped to abort sending while
// the mode lasts, and the legend is shown inverted. A paddle, when there is one, keys
// here only: between keys, and breaking into a text being sent.
#include "screen/keyboard_mode.h"

#include <functional>
#include <optional>
#include <string_view>

#include "logbook/entry_form.h"
#include "logbook/worked_before.h"
#include "morse/canned_messages.h"
#include "morse/code_table.h"
#include "morse/paddle_keyer.h"
#include "morse/sender.h"
#include "morse/timing.h"
#include "receive/decoder.h"
#include "screen/key_reader.h"
#include "screen/main_screen.h"
#include "screen/rig_line.h"
#include "screen/station_receive.h"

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

/// A paddle touched while a text goes out: thrown from the Pacer's probe to leave the
/// sending at once, wherever it is.
struct PaddleBreakIn {};

/// What the paddle sent, in the text window as each character is completed: the
/// station's own keying read back by the receive decoder.
morse::PaddleEcho echoInto(core::Station& st) {
  morse::PaddleEcho echo;
  echo.character = [&st](const std::string& pattern) {
    const char c = receive::decodePattern(pattern);
    st.screen().print(std::string_view(&c, 1));
    st.console.render();
  };
  echo.wordSpace = [&st] {
    st.screen().print(" ");
    st.console.render();
  };
  return echo;
}

/// The next key; meanwhile a paddle that is touched keys a session.
Key keyOrPaddle(core::Station& st, morse::PaddleKeyer* paddle) {
  if (!paddle) return getKey(st);
  // Held over the wait, so the first element after a touch does not wait for the
  // scheduler (nor for the memory lock the first request takes).
  morse::RealtimeHold realtime(st.hw);
  return getKey(st, [&st, paddle] {
    paddle->sample();
    if (!paddle->touched()) return false;
    paddle->run();
    st.state.sendBuffer.clear();  // what an F1 in the session left
    return true;
  });
}

/// Runs `send`; a paddle touched meanwhile aborts it as F1 does and takes over. True when
/// the sending ran to its end.
bool sendUnlessPaddle(core::Station& st, morse::PaddleKeyer* paddle, const std::function<void()>& send) {
  if (!paddle) {
    send();
    return true;
  }
  try {
    const platform::ProbeScope probe(st.hw.pacer(), [&st, paddle] {
      paddle->sample();
      if (!paddle->touched()) return;
      morse::abortSending(st);
      throw PaddleBreakIn{};
    });
    send();
    return true;
  } catch (const PaddleBreakIn&) {}
  // Left in the middle of an element: the key is already up; the tone and the text go too.
  if (st.state.settings.sidetoneOn) st.hw.tone(st.state.settings.sidetoneHz, 0);
  st.state.sendBuffer.clear();
  paddle->run(true);
  st.state.sendBuffer.clear();
  return false;
}
}  // namespace

KeyboardExit keyboardMode(core::Station& st, Key* arrow) {
  auto& s = st.state;
  auto& screen = st.screen();
  clockLine(st);
  screen.setWindow(21, 25);
  s.screen.keyboardModeActive = true;
  screen.clearWindow();
  s.screen.noteUntil = 0;  // the window took the note's row
  showRigLine(st);
  // The paddle keys only here, at the keyboard's timing; every way out that releases
  // the key line (F1, a stop) stops it too.
  const morse::KeyingSetup keying = morse::keyingOf(s);
  std::optional<morse::PaddleKeyer> paddleKeyer;
  if (st.hw.paddle()) paddleKeyer.emplace(st.hw, keying, *st.hw.paddle(), s.settings.portBase + 1, echoInto(st));
  morse::PaddleKeyer* paddle = paddleKeyer ? &*paddleKeyer : nullptr;
  st.console.trapKey([&st, paddle] {
    morse::abortSending(st);
    if (paddle) paddle->stop();
  });
  st.console.trapOn(true);
  TrapGuard guard{st.console};
  screen.putBlock(0, 101, s.screen.legendImage, platform::PutMode::Inverse);
  if (s.contact.callCheckPending) logbook::workedBeforeCheck(st);

  for (;;) {
    const Key k = keyOrPaddle(st, paddle);
    if (!s.screen.displayOn) return KeyboardExit::Redraw;
    const int function = k.functionNumber();
    if (k.isCharacter()) {
      s.sendBuffer = keyboardText(k.character());
      sendUnlessPaddle(st, paddle, [&st] { morse::sendText(st); });
    } else if (const std::string note = morse::missingCallNote(s, function); !note.empty()) {
      screen.clearWindow();
      screen.print(note);
    } else if (function >= 2 && function <= 8) {
      if (!sendUnlessPaddle(st, paddle, [&st, function] { morse::sendCannedMessage(st, function); })) continue;
      if (function <= 4) screen.clearWindow();
      else if (function != 5) screen.newLine();
    } else if (function == 9) {
      receiveMorse(st);
    } else if (function == 12) {
      logbook::logQso(st);
    } else if (k.isArrow()) {
      clearRigLine(st);
      screen.setWindow(1, 25);
      s.screen.keyboardModeActive = false;
      screen.putBlock(0, 101, s.screen.legendImage, platform::PutMode::Set);
      if (arrow) *arrow = k;
      return KeyboardExit::Arrow;
    }
  }
}

}  // namespace velkar::screen
