// Start-up: from the first line on the screen to the first drawing of the main screen,
// and the helpers shared with the rest of the station (printCentered, the port set-up).
#pragma once
#include <string>

#include "core/station.h"

namespace velkar::core {

/// The fifty state codes in display order (Hawaii is HW).
extern const std::array<const char*, 50> kStateList;

/// Writes messageText from column 40 - floor(length / 2) and ends the line.
void printCentered(Station& st);
/// Sets messageText and prints it centred.
void printCentered(Station& st, const std::string& text);

/// Fills the built-in tables: menu cells, key values, MorseTable, StateList, StateTally.
void fillTables(ProgramState& state);
/// Builds CallLookup from log.dat (two reads) and sets logRecordCount.
void buildCallLookup(ProgramState& state, const std::string& logPath = "log.dat");
/// Writes the key line up, writes 0 to the control register and derives
/// controlBit0Clear and controlBit0Set from the reading.
void preparePort(Station& st);
/// Start-up steps 1 to 15: messages, cw.dat, CallLookup, tables, port, calibration when
/// delayCount is 6000, element timing. Throws Fault on a missing or bad file.
void startUp(Station& st);
/// Step 15 (also after Calibrate Speed): timing, selectedCell 14, no pending check.
void finishStartUp(Station& st);

}  // namespace velkar::core
