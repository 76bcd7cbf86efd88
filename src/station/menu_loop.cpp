// The menu loop: the highlight moves over the fifteen cells, ENTER runs a cell's
// command, and reaching the Keyboard cell enters keyboard mode. Commands return what
// happens next, so the stack stays flat however long the station runs.
#include "station/menu_loop.h"

#include "core/config_file.h"
#include "screen/key_reader.h"
#include "screen/keyboard_mode.h"
#include "screen/main_screen.h"
#include "settings/editors.h"
#include "settings/help_viewer.h"
#include "settings/options_screen.h"
#include "settings/text_editors.h"
#include "station/startup.h"

namespace velkar::station {

using namespace screen;

namespace {
using core::After;
using core::kKeyboardCell;

/// Moves the highlight for an arrow key.
void moveHighlight(core::Station& st, const Key& k) {
  auto& s = st.state;
  int step = 0;
  if (k.is(KeyName::Up) && s.screen.selectedCell > 3) step = -3;
  else if (k.is(KeyName::Down) && s.screen.selectedCell < 13) step = 3;
  else if (k.is(KeyName::Right)) step = 1;
  else if (k.is(KeyName::Left)) step = -1;
  if (step == 0) return;
  eraseHighlight(st);
  s.screen.selectedCell += step;
  drawHighlight(st);  // wraps 0 to 15 and 16 to 1
}

/// ENTER on the selected cell.
After runCellCommand(core::Station& st) {
  switch (st.state.screen.selectedCell) {
    case 1: return settings::editMyCall(st);
    case 2: return settings::showOptions(st);
    case 3: return After::Quit;
    case 4: return settings::selectPort(st);
    case 5: return settings::toggleSidetone(st);
    case 6: return settings::editSidetoneHz(st);
    case 7: return settings::editCustomCq(st);
    case 8: return settings::editMemory(st, 1);
    case 9: return settings::editMemory(st, 2);
    case 10: return settings::editWeight(st);
    case 11: {
      core::saveConfig(st.state.settings);
      const bool calibration = st.state.screen.calibrationUnsaved;
      st.state.screen.calibrationUnsaved = false;
      showNote(st, calibration ? "Saved in cw.dat: the settings and the calibration." : "Saved in cw.dat.", 3);
      return After::Stay;
    }
    case 12: return settings::showHelp(st);
    case 14: return settings::editWorkedCall(st);
    case 15: return settings::editSpeed(st);
    default: return After::Stay;
  }
}

void quit(core::Station& st) {
  auto& screen = st.screen();
  screen.clear();
  screen.setMode(platform::ScreenMode::Text);
  screen.clear();
  st.console.render();
}
}  // namespace

void runMenu(core::Station& st) {
  auto& s = st.state;
  drawMainScreen(st);
  for (;;) {
    Key key;
    if (s.screen.selectedCell == kKeyboardCell) {
      if (keyboardMode(st, &key) == KeyboardExit::Redraw) {
        drawMainScreen(st);
        continue;
      }
      // Left on an arrow key: the menu goes on with that key.
    } else {
      key = getKey(st);
      if (!s.screen.displayOn) {
        drawMainScreen(st);
        continue;
      }
    }
    moveHighlight(st, key);
    if (s.screen.selectedCell == kKeyboardCell || !key.is(KeyName::Enter)) continue;
    switch (runCellCommand(st)) {
      case After::Quit: quit(st); return;
      case After::Recalibrate:
        recalibrate(st);
        drawMainScreen(st);
        break;
      case After::Redraw: drawMainScreen(st); break;
      case After::Stay: break;
    }
  }
}

void runStation(core::Station& st) {
  startUp(st);
  runMenu(st);
}

}  // namespace velkar::station
