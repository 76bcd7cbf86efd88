// Start-up: from the first line on the screen to the first drawing of the main screen.
#pragma once
#include <array>

#include "core/station.h"

namespace velkar::station {

/// The fifty state codes in display order (Hawaii is HW).
extern const std::array<const char*, 50> kStateList;

/// Fills the built-in tables: menu cells, key values, MorseTable, StateList, StateTally.
void fillTables(core::ProgramState& state);
/// Start-up steps 1 to 15: messages, cw.dat, CallLookup, tables, port, calibration when
/// delayCount is 6000, element timing. Throws Fault on a missing or bad file.
void startUp(core::Station& st);
/// Step 15 (also after Calibrate Speed): timing, selectedCell 14, no pending check.
void finishStartUp(core::Station& st);
/// Calibrate Speed: the delay loop calibrated afresh, then step 15.
void recalibrate(core::Station& st);

}  // namespace velkar::station
