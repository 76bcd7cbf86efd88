// The miscellaneous options screen and the tune command. While tuning the key line
// stays down until a key arrives, and it is released on every way out.
#include "settings/options_screen.h"

#include "core/drawing.h"
#include "logbook/log_menu.h"
#include "morse/keying_engine.h"
#include "morse/timing.h"
#include "screen/main_screen.h"
#include "settings/editors.h"

namespace velkar::settings {

namespace {
using core::After;

/// Holds the transmitter keyed for its lifetime; writes the key line up when it ends,
/// however the wait was left (a key, a stop signal, a fault).
class KeyedTransmitter {
 public:
  explicit KeyedTransmitter(core::Station& st)
      : ptt_(st.hw, 0), keying_(morse::keyingOf(st.state)), engine_(st.hw, keying_) {
    engine_.keyDown();
  }
  ~KeyedTransmitter() {
    try {
      engine_.keyUp();
    } catch (...) {
      // Hardware::releaseAll on the way out of the program still writes it.
    }
  }
  KeyedTransmitter(const KeyedTransmitter&) = delete;
  KeyedTransmitter& operator=(const KeyedTransmitter&) = delete;

 private:
  platform::PttByCatHold ptt_;  // dropped after the key is up
  const morse::KeyingSetup keying_;
  morse::KeyingEngine engine_;
};
}  // namespace

After showOptions(core::Station& st) {
  auto& screen = st.screen();
  core::showBanner(st);
  core::printCentered(st, "MISCELLANEOUS OPTIONS");
  screen.newLine();
  screen.newLine();
  for (const char* line : {"<T>une Transmitter    ", "<L>ogging Functions   ", "<C>alibrate Speed     "}) {
    core::printCentered(st, line);
    screen.newLine();
  }
  screen.newLine();
  core::printCentered(st, "Key desired option or <Q> to quit....");
  for (;;) {
    const screen::Key key = getSettingsKey(st);
    if (key.is('Q')) return After::Redraw;
    if (key.is('T')) return tuneTransmitter(st);
    if (key.is('L')) return logbook::logMenu(st);
    if (key.is('C')) return After::Recalibrate;
  }
}

After tuneTransmitter(core::Station& st) {
  core::showBanner(st);
  core::printCentered(st, "KEY TRANSMITTER");
  st.screen().newLine();
  st.screen().newLine();
  {
    // No sidetone and no time limit: the line stays keyed until any key, or until the
    // program runs again after a stop (Ctrl+Z released the line; it is not keyed again).
    KeyedTransmitter keyed(st);
    core::printCentered(st, "Hit any key to return to Main Menu....");
    const unsigned resumptions = st.console.resumptions();
    while (st.console.pollKey().none() && st.console.resumptions() == resumptions)
      st.console.idle(std::chrono::milliseconds(20));
  }
  return After::Redraw;
}

}  // namespace velkar::settings
