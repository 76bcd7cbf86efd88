// Start-up: messages, cw.dat, the tables, the port and the calibration.
#include "station/startup.h"

#include "core/config_file.h"
#include "core/drawing.h"
#include "logbook/call_lookup.h"
#include "logbook/pending_move.h"
#include "morse/code_table.h"
#include "morse/port_setup.h"
#include "morse/timing.h"
#include "station/calibration.h"

namespace velkar::station {

using core::printCentered;

const std::array<const char*, 50> kStateList = {
    "AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DE", "FL", "GA", "HW", "IA", "ID", "IL", "IN", "KS", "KY",
    "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};

void fillTables(core::ProgramState& state) {
  // Cells in reading order, three to a row: x by column, y by row.
  for (int i = 0; i < 15; ++i) state.tables.menuCells[i] = {10 + (i % 3) * 213, 33 + (i / 3) * 16};
  state.port.keyDownValue = 1;
  state.port.keyUpValue = 0;
  morse::fillMorseTable(state.tables.MorseTable);
  for (size_t i = 0; i < kStateList.size(); ++i) state.tables.StateList[i] = kStateList[i];
  state.tables.StateTally.fill(0);
}

void finishStartUp(core::Station& st) {
  st.state.screen.selectedCell = 14;
  st.state.contact.callCheckPending = false;
}

void startUp(core::Station& st) {
  auto& screen = st.screen();
  screen.clear();
  st.state.commandArgument = st.hw.commandTail();
  printCentered(st, "Booting MORSE program...");
  screen.newLine();
  printCentered(st, "Configuring system...");
  screen.newLine();
  st.console.render();
  fillTables(st.state);
  st.state.settings = core::readConfig();
  printCentered(st, "Building call-sign lookup table...");
  screen.newLine();
  st.console.render();
  // A move from temp.dat to log.dat that a crash interrupted is finished or undone first.
  logbook::finishInterruptedMove();
  logbook::buildCallLookup(st.state);
  screen.clear();
  morse::preparePort(st);
  if (st.state.settings.delayCount == 6000) calibrate(st);
  finishStartUp(st);
}

void recalibrate(core::Station& st) {
  st.state.settings.delayCount = 6000;  // not calibrated
  st.screen().clear();
  calibrate(st);
  finishStartUp(st);
}

}  // namespace velkar::station
