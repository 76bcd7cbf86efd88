// The menu loop owns the logbook: it draws the menu, waits for a key, runs the command
// and draws the menu again. Keys it does not know are ignored without a redraw.
#include "logbook/log_menu.h"

#include "core/drawing.h"
#include "logbook/entry_form.h"
#include "logbook/log_screen.h"
#include "logbook/qsl_rewrite.h"
#include "logbook/search.h"
#include "logbook/tally.h"

namespace velkar::logbook {

namespace {

struct MenuCommand {
  char key;
  void (*run)(core::Station&);
};

constexpr MenuCommand kCommands[] = {
    {'S', simpleCallSearch}, {'C', complexSearch},   {'D', dxSearch},      {'A', addEntry},
    {'T', stateTally},       {'Q', qslConfirmation}, {'U', updateLogFile},
};

// Each option is twenty characters so that the centred lines stand in one column.
constexpr const char* kOptions[] = {
    "<S>imple Call Search", "<C>omplex Search    ", "<D>X Search         ", "<T>ally States      ",
    "<A>dd Entry         ", "<Q>SL Confirmation  ", "<U>pdate Log File   ", "<M>ORSE Main Menu   ",
};

}  // namespace

void drawLogMenu(core::Station& st) {
  auto& screen = st.screen();
  screen.clear();
  core::printCentered(st, "<LOG SEARCH OPTIONS>");
  screen.newLine();
  screen.newLine();
  for (const char* option : kOptions) {
    core::printCentered(st, option);
    screen.newLine();
  }
  screen.newLine();
  core::printCentered(st, "Key desired option...");
}

core::After logMenu(core::Station& st) {
  st.screen().setWindow(1, platform::kRows);
  drawLogMenu(st);
  for (;;) {
    const platform::Key key = waitUpperKey(st);
    if (key.is('M')) return core::After::Redraw;
    for (const MenuCommand& c : kCommands) {
      if (!key.is(c.key)) continue;
      c.run(st);
      drawLogMenu(st);
      break;
    }
  }
}

}  // namespace velkar::logbook
