// The messages of F2 to F8. Both call signs end in their own blank, so the parts join
// with single blanks. A key read by keyboard mode and the same key typed ahead during
// sending do not give the same text: the second table calls the worked station.
#include "morse/canned_messages.h"

#include <algorithm>
#include <cmath>

#include "morse/sender.h"
#include "platform/terminal/keys.h"

namespace velkar::morse {

namespace {
constexpr int kRepeatSeconds = 30;

std::string qrzCall(const core::ProgramState& s) {
  return "QRZ QRZ DE " + s.settings.myCall + s.settings.myCall + "\\AR ";
}

bool noOwnCall(const core::ProgramState& s) { return s.settings.myCall.find_first_not_of(' ') == std::string::npos; }

void showCountdown(core::Station& st, int remaining) {
  st.screen().clearWindow();
  st.screen().printNumber(remaining);
  st.screen().newLine();
}
}  // namespace

std::string cannedMessageText(const core::ProgramState& s, int function) {
  const std::string& me = s.settings.myCall;
  const std::string& them = s.contact.workedCall;
  switch (function) {
    case 2: return "CQ CQ CQ DE " + me + me + me + "K ";
    case 3: return s.settings.customCqText;
    case 4: return core::noWorkedStation(them) ? qrzCall(s) : them + them + "DE " + me + me + "\\AR ";
    case 5: return them + "DE " + me + " ";
    case 6: return them + "DE " + me + "\\KN ";
    case 7: return s.settings.memory1Text;
    case 8: return s.settings.memory2Text;
    default: return "";
  }
}

std::string missingCallNote(const core::ProgramState& s, int function) {
  if (function < 2 || function > 6 || function == 3 || !noOwnCall(s)) return "";
  return "No Mycall yet, nothing sent: set your call on the Mycall cell (SAVE keeps it).";
}

void sendCannedMessage(core::Station& st, int function) {
  st.state.sendBuffer = cannedMessageText(st.state, function);
  sendText(st);
  if ((function == 2 || function == 3) && st.state.commandArgument == "AUTO") autoRepeat(st, function);
}

std::string expandFunctionKey(const core::ProgramState& s, platform::Key key) {
  if (!key.isExtended()) return "";
  const int function = key.functionNumber();
  if (function >= 2 && function <= 6 && function != 3 && noOwnCall(s)) return "";  // as in keyboard mode
  const std::string& me = s.settings.myCall;
  const std::string& them = s.contact.workedCall;
  switch (function) {
    case 2: return them + them + them + "DE " + me + me + me + "K ";
    case 3: return s.settings.customCqText;
    case 4: return qrzCall(s);
    case 5: return them + "DE " + me;
    case 6: return them + "DE " + me + "\\KN ";
    case 7: return s.settings.memory1Text;
    case 8: return s.settings.memory2Text;
    // Any other key stands for the character of its scan code.
    default: return std::string(1, static_cast<char>(key.scanCode()));
  }
}

void autoRepeat(core::Station& st, int function) {
  // A stop (Ctrl+Z) ends the repetition as a key does: after fg nothing is called again
  // until the operator asks.
  const unsigned resumptions = st.console.resumptions();
  for (;;) {
    const double start = st.hw.monotonicSeconds();
    int shown = kRepeatSeconds;
    showCountdown(st, shown);
    while (shown > 0) {
      if (!st.console.pollKey().none()) return;  // the key ends the repetition and is not sent
      if (st.console.resumptions() != resumptions) return;
      const double elapsed = st.hw.monotonicSeconds() - start;
      // A stall past the full half minute (a busy machine) still ends at 0.
      const int remaining = std::max(0, kRepeatSeconds - static_cast<int>(std::floor(elapsed)));
      if (remaining != shown) {
        shown = remaining;
        showCountdown(st, shown);
      }
      if (shown > 0) st.console.idle(std::chrono::milliseconds(20));
    }
    st.screen().clearWindow();
    st.state.sendBuffer = cannedMessageText(st.state, function);
    sendText(st);
  }
}

}  // namespace velkar::morse
