// The settings editors. Values are clamped, never refused; whole numbers are rounded
// half up. Call signs are kept with one trailing blank so they join into messages.
#include "settings/editors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/config_file.h"
#include "core/drawing.h"
#include "core/text.h"
#include "morse/port_setup.h"
#include "morse/timing.h"
#include "platform/ports/port_bus.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen.h"
#include "screen/key_reader.h"
#include "screen/main_screen.h"

namespace velkar::settings {

namespace {
using core::After;

constexpr size_t kCallFieldWidth = 10;  // [characters]

/// Edits a call-sign field in place from an empty text; returns the text at ENTER.
std::string editCallField(core::Station& st, int row, int column) {
  auto& screen = st.screen();
  std::string text;
  for (;;) {
    screen.locate(row, column);
    screen.print(std::string(kCallFieldWidth, ' '));
    screen.locate(row, column);
    screen.print(text);
    const screen::Key key = getSettingsKey(st);
    if (key.is(screen::KeyName::Enter)) return text;
    if (key.is(screen::KeyName::Back)) {
      st.hw.beep();
      if (!text.empty()) text.pop_back();
      continue;
    }
    // Function keys and arrows change nothing; "+" is F12.
    if (!key.isCharacter()) continue;
    text += key.character();
    // The 11th character clears the whole field; the next one starts a new text.
    if (text.size() > kCallFieldWidth) text.clear();
  }
}

/// Reads a number typed in place over a field of `blanks` blanks.
double numberInPlace(core::Station& st, int row, int column, int blanks) {
  auto& screen = st.screen();
  screen.locate(row, column);
  screen.print(std::string(blanks, ' '));
  screen.locate(row, column);
  return st.console.inputNumber("");
}

}  // namespace

screen::Key getSettingsKey(core::Station& st) {
  for (;;) {
    const screen::Key key = screen::getKey(st);
    if (st.state.screen.displayOn) return key;
    // The screen blanker ran: the key only woke the screen. Every settings screen ends
    // with a full redraw of the main screen, so the flag can be set back here.
    st.state.screen.displayOn = true;
  }
}

After editMyCall(core::Station& st) {
  const std::string text = editCallField(st, 4, 14);
  st.state.settings.myCall = text.empty() ? "EMPTY " : text + " ";
  return After::Redraw;
}

After editWorkedCall(core::Station& st) {
  auto& s = st.state;
  const std::string text = editCallField(st, 12, 41);
  if (text.empty()) {
    s.contact.workedCall = core::kNoWorkedCall;
  } else {
    s.contact.callToCheck = text;
    s.contact.workedCall = text + " ";
    s.contact.callCheckPending = true;
    s.contact.qsoStartTime = st.hw.timeText().substr(0, 5);
    const std::string date = st.hw.dateText();  // MM-DD-YYYY
    s.contact.qsoStartDate = date.substr(0, 6) + date.substr(date.size() - 2);
  }
  // The main screen enters keyboard mode at once on the Keyboard cell.
  s.screen.selectedCell = core::kKeyboardCell;
  return After::Redraw;
}

After selectPort(core::Station& st) {
  auto& s = st.state;
  core::showBanner(st);
  core::printCentered(st, "PORT SELECT");
  st.screen().newLine();
  core::printCentered(st, "Current port = " + screen::portText(s.settings.portBase));
  st.screen().newLine();
  st.screen().newLine();
  for (const char* line : {"<1> Port = 3BCh            ", "<2> Port = 378h            ", "<3> Port = 278h            ",
                           "<Q>uit With No Change      "}) {
    core::printCentered(st, line);
    st.screen().newLine();
  }
  core::printCentered(st, "Enter desired option...");
  for (;;) {
    const platform::Key key = st.console.waitKey().upper();
    if (key.is('Q')) return After::Redraw;
    if (!key.is('1') && !key.is('2') && !key.is('3')) continue;
    s.settings.portBase = platform::kPortBases[static_cast<size_t>(key.character() - '1')];
    // The new port starts unkeyed and its receive line is read afresh, even when the
    // same port was chosen again.
    morse::preparePort(st);
    return After::Redraw;
  }
}

After toggleSidetone(core::Station& st) {
  st.state.settings.sidetoneOn = !st.state.settings.sidetoneOn;
  // Turned on, a sound device that was lost is looked for again at once.
  if (st.state.settings.sidetoneOn) st.hw.sidetone().retry();
  return After::Redraw;
}

After editSidetoneHz(core::Station& st) {
  st.state.settings.sidetoneHz = core::wholeInRange(numberInPlace(st, 6, 69, 8), 400, 1200);
  return After::Redraw;
}

After editSpeed(core::Station& st) {
  morse::setSpeed(st, numberInPlace(st, 12, 69, 7));
  return After::Redraw;
}

After editWeight(core::Station& st) {
  auto& s = st.state;
  auto& screen = st.screen();
  core::showBanner(st);
  core::printCentered(st, "WEIGHTING SELECT");
  screen.newLine();
  screen.newLine();
  screen.printLine("Current weight factor = " + s.settings.weightText);
  screen.newLine();
  screen.newLine();
  const std::string answer = st.console.inputLine("New weight factor (0.50 to 1.50) or <Q> to quit");
  screen.clear();
  if (core::upperCase(answer) == "Q") return After::Redraw;
  s.settings.weightFactor = std::clamp(core::leadingNumber(answer), 0.5, 1.5);
  s.settings.weightText = core::weightTextFor(s.settings.weightFactor);
  // Sending uses the new weighting at once.
  return After::Redraw;
}

}  // namespace velkar::settings
