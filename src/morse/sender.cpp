// Text sending with type-ahead and abort. The window always shows the text not yet sent;
// keys are read between characters only, so a character once begun is always finished.
#include "morse/sender.h"

#include "morse/canned_messages.h"
#include "morse/code_table.h"
#include "morse/keying_engine.h"
#include "morse/timing.h"
#include "platform/terminal/keys.h"

namespace velkar::morse {

namespace {

/// The window after printing the text from its first row: only the rows that stay in view
/// are written (whole rows of 80 are skipped from the front, so the wrap is the same).
void showUnsent(core::Station& st, std::string_view text) {
  auto& screen = st.screen();
  screen.clearWindow();
  const std::size_t rows = static_cast<std::size_t>(screen.windowBottom() - screen.windowTop() + 1);
  const std::size_t textRows = text.empty() ? 0 : (text.size() - 1) / platform::kCols + 1;
  const std::size_t skip = textRows > rows ? (textRows - rows) * platform::kCols : 0;
  screen.printLine(text.substr(skip));
}

/// The text not yet sent as it is now, drawn during the next element rather than between
/// the gap's end and the next key-down.
void showLater(core::Station& st) {
  st.hw.pacer().defer([&st, text = st.state.sendBuffer] { showUnsent(st, text); });
}

/// The prosign a bracket typed ahead stands for, with the blank that gives it a word gap.
/// Other characters above Z go in unchanged, the vertical bar among them: typed ahead it
/// is not a prosign.
std::string typedAheadText(char c) {
  const std::string_view prosign = c == '|' ? std::string_view() : bracketProsign(c);
  return prosign.empty() ? std::string(1, c) : std::string(prosign) + " ";
}

int codeOf(char c) { return static_cast<unsigned char>(c); }

}  // namespace

void sendText(core::Station& st) { sendTextWith(st, keyingOf(st.state)); }

void sendTextWith(core::Station& st, const KeyingSetup& keying) {
  // PTT by CAT down a word gap (7 units) after the text, so that typing on keeps the
  // transmitter switched over.
  platform::PttByCatHold ptt(st.hw, 7 * keying.timing.unitCount / st.hw.pacer().rate());
  RealtimeHold realtime(st.hw);
  KeyingEngine engine(st.hw, keying);
  auto& s = st.state;
  showUnsent(st, s.sendBuffer);
  // The sender was idle: the timeline starts at the first key-down, so a key that came
  // a moment after the last gap ended is not cut short by that moment. Keys typed while
  // this text goes out stay on its timeline.
  st.hw.pacer().restart();
  // One character, then the keys: characters up to Z and function keys are gathered
  // until none is waiting; a backspace or a character above Z lets the next character
  // go out before any further key is read.
  bool keysFirst = false;
  for (;;) {
    if (!keysFirst && !s.sendBuffer.empty()) {
      sendCharacter(st, engine);
      // The character sent, or the blank a prosign or an abort left in its place.
      if (!s.sendBuffer.empty()) s.sendBuffer.erase(0, 1);
      showLater(st);
    }
    keysFirst = false;

    const platform::Key key = st.console.pollKey();
    if (key.none()) {
      if (s.sendBuffer.empty()) {
        st.hw.pacer().flush();
        return;
      }
      continue;
    }
    if (key.isExtended()) {
      s.sendBuffer += expandFunctionKey(s, key);
      keysFirst = true;
      continue;
    }
    const char c = key.upper().character();
    if (key.is(platform::KeyName::Back)) {
      if (!s.sendBuffer.empty()) s.sendBuffer.pop_back();
      showLater(st);
    } else if (codeOf(c) > 90) {
      s.sendBuffer += typedAheadText(c);
    } else {
      s.sendBuffer += c;  // control characters too: they are skipped when their turn comes
      keysFirst = true;
    }
  }
}

void sendCharacter(core::Station& st, KeyingEngine& engine) {
  auto& s = st.state;
  if (s.sendBuffer.empty()) return;
  const int c = codeOf(s.sendBuffer[0]);
  if (c == '\\' || c > 90) {
    sendProsign(st, engine);
  } else if (c == ' ') {
    engine.wordGap();
  } else if (c > 32) {
    sendPattern(st, engine, lookupPattern(s.tables.MorseTable, c));
  }
  // Codes below 32 send nothing and make no gap.
}

void sendProsign(core::Station& st, KeyingEngine& engine) {
  auto& s = st.state;
  // Too short for a prosign: the marker is dropped by the caller and what follows it is
  // sent as ordinary characters.
  if (s.sendBuffer.size() < 3) return;
  const int first = codeOf(s.sendBuffer[1]);
  const int second = codeOf(s.sendBuffer[2]);
  // The blank stands in for the three characters taken; the caller removes it unsent.
  s.sendBuffer.replace(0, 3, " ");
  sendPattern(st, engine, lookupPattern(s.tables.MorseTable, first) + lookupPattern(s.tables.MorseTable, second));
}

void abortSending(core::Station& st) {
  auto& s = st.state;
  while (!st.console.pollKey().none()) {}
  s.sendBuffer = " ";
  const KeyingSetup keying = keyingOf(s);
  KeyingEngine(st.hw, keying).keyUp();
  st.hw.pacer().defer({});  // the window stays clear
  st.screen().clearWindow();
}

}  // namespace velkar::morse
