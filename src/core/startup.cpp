// Start-up and the shared helpers it brings: centred lines, tables, the port set-up.
#include "core/startup.h"

#include "core/calibration.h"
#include "core/config_file.h"
#include "core/item_reader.h"
#include "logbook/log_file.h"
#include "morse/code_table.h"
#include "morse/timing.h"

namespace velkar::core {

// Brings the station from a blank screen to ready, each step leaving its results in the shared
// ProgramState. The order in startUp matters: fillTables sets the key-up value that preparePort
// writes out, and readConfig runs before portBase and delayCount are used. finishStartUp comes
// last, after any calibration.
const std::array<const char*, 50> kStateList = {
    "AK", "AL", "AR", "AZ", "CA", "CO", "CT", "DE", "FL", "GA", "HW", "IA", "ID", "IL", "IN", "KS", "KY",
    "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM", "NV", "NY",
    "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VT", "WA", "WI", "WV", "WY"};

void printCentered(Station& st) {
  const int length = static_cast<int>(st.state.messageText.size());
  // A 24-character text starts at column 40 - 12 = 28; from 80 characters on the result would be 0
  // or less, so it is held at 1.
  st.screen().tab(std::max(1, 40 - length / 2));
  st.screen().printLine(st.state.messageText);
}

void printCentered(Station& st, const std::string& text) {
  st.state.messageText = text;
  printCentered(st);
}

void fillTables(ProgramState& state) {
  // Cells in reading order, three to a row: x by column, y by row.
  for (int i = 0; i < 15; ++i) state.menuCells[i] = {10 + (i % 3) * 213, 33 + (i / 3) * 16};
  state.keyDownValue = 1;
  state.keyUpValue = 0;
  morse::fillMorseTable(state);
  for (size_t i = 0; i < kStateList.size(); ++i) state.StateList[i] = kStateList[i];
  state.StateTally.fill(0);
}

void buildCallLookup(ProgramState& state, const std::string& logPath) {
  // One streamed pass gives the same table as counting first and filling after.
  state.CallLookup.clear();
  ItemReader in(logPath);
  while (!in.atEnd()) {
    logbook::readRecord(in, state.currentRecord);
    state.CallLookup.push_back(state.currentRecord.call);
  }
  // Taken before the padding below, so the count covers records only: 3 records give a count of 3
  // and a table of 104 entries.
  state.logRecordCount = static_cast<int>(state.CallLookup.size());
  state.CallLookup.resize(state.CallLookup.size() + 101, "*");
}

void preparePort(Station& st) {
  auto& s = st.state;
  st.hw.portWrite(s.portBase, s.keyUpValue);
  s.controlPort = s.portBase + 2;
  st.hw.portWrite(s.controlPort, 0);
  const int c = st.hw.portRead(s.controlPort);
  // Bit 0 of the reading tells which half of the pair it is: 204 gives clear 204 and set 205, and
  // 205 gives the same pair.
  if (c % 2 == 0) {
    s.controlBit0Clear = c;
    s.controlBit0Set = c + 1;
  } else {
    s.controlBit0Set = c;
    s.controlBit0Clear = c - 1;
  }
}

void finishStartUp(Station& st) {
  morse::computeTiming(st.state);
  // Index 14 is the last of the 15 menu cells, at x 436, y 97.
  st.state.selectedCell = 14;
  st.state.callCheckPending = 0;
}

void startUp(Station& st) {
  auto& screen = st.screen();
  screen.clear();
  st.state.commandArgument = st.hw.commandTail();
  printCentered(st, "Booting MORSE program...");
  screen.newLine();
  printCentered(st, "Configuring system...");
  screen.newLine();
  st.console.render();
  fillTables(st.state);
  readConfig(st.state);
  printCentered(st, "Building call-sign lookup table...");
  screen.newLine();
  st.console.render();
  buildCallLookup(st.state);
  screen.clear();
  preparePort(st);
  if (st.state.delayCount == 6000) calibrate(st);
  finishStartUp(st);
}

}  // namespace velkar::core
