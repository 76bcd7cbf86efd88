// The station's one loop: start-up, then the main menu and keyboard mode, with every
// command returning what happens next.
#pragma once
#include "core/station.h"

namespace velkar::station {

/// Runs the station from start-up until QUIT.
void runStation(core::Station& st);
/// The menu loop and keyboard mode from a drawn main screen, until QUIT.
void runMenu(core::Station& st);

}  // namespace velkar::station
