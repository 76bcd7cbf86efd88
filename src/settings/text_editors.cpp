// The custom CQ screen (one typed line) and the memory editor (typed key by key in the
// text window, rows 21 to 25). Both store upper-case text; prosigns are written with the
// backslash, and a bracket is stored as it was typed.
#include "settings/text_editors.h"

#include "core/drawing.h"
#include "core/text.h"
#include "platform/terminal/keys.h"

namespace velkar::settings {

core::After editCustomCq(core::Station& st) {
  auto& s = st.state;
  auto& screen = st.screen();
  const std::string rule(78, '=');
  core::showBanner(st);
  core::printCentered(st, "INPUT CUSTOM CQ FORMAT");
  for (const std::string& line : {std::string(), std::string("PRESENT TEXT:"), rule, std::string(),
                                  s.settings.customCqText, std::string(), rule, std::string(), std::string()})
    screen.printLine(line);
  core::printCentered(st, "Input text for custom CQ (<C> to clear, <Q> for no change....");
  screen.newLine();
  std::string entry = st.console.inputLine("");
  screen.clear();
  entry = core::upperCase(entry);
  // An empty entry is a text like any other: it clears the custom CQ too.
  if (entry == "C") s.settings.customCqText.clear();
  else if (entry != "Q") s.settings.customCqText = entry;
  return core::After::Redraw;
}

core::After editMemory(core::Station& st, int memory) {
  auto& s = st.state;
  auto& screen = st.screen();
  std::string& stored = memory == 1 ? s.settings.memory1Text : s.settings.memory2Text;
  const std::string rule(76, '=');
  const std::string n = memory == 1 ? "1" : "2";
  screen.clear();
  std::string typed;  // the new text so far
  core::showBanner(st);
  core::printCentered(st, "LOAD MEMORY " + n);
  screen.newLine();
  screen.printLine(rule);
  // The two headings are worded differently.
  core::printCentered(st, memory == 1 ? "CURRENT TEXT FOR MEMORY 1" : "CURRENT MEMORY 2 TEXT");
  for (const std::string& line : {std::string(), stored, std::string(), rule, std::string()}) screen.printLine(line);
  core::printCentered(st, "Key new text for Memory " + n + " (<*> to clear or <F1> to quit)...");
  screen.newLine();
  screen.newLine();

  screen.setWindow(21, 25);
  s.screen.keyboardModeActive = true;
  for (;;) {
    const platform::Key key = st.console.waitKey();
    if (key.is('*')) {
      // Whatever was typed is dropped, so a memory never holds "*".
      stored.clear();
      break;
    }
    if (key.isExtended()) {
      // F1 and every other function or cursor key end the editor.
      if (!typed.empty()) stored = typed;
      break;
    }
    if (key.is(platform::KeyName::Back)) {
      st.hw.beep();
      if (!typed.empty()) typed.pop_back();
      screen.clearWindow();
      screen.print(typed);
      continue;
    }
    // Everything else is text, ENTER (a carriage return, which the sender skips) and
    // other control characters included.
    screen.clearWindow();
    typed += key.upper().character();
    screen.printLine(typed);
  }
  screen.setWindow(1, 25);
  s.screen.keyboardModeActive = false;
  screen.clear();
  return core::After::Redraw;
}

}  // namespace velkar::settings
