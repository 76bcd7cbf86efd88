// The log menu: the logbook's own screen. Each command returns to it; M leaves the
// logbook for the main screen.
#pragma once
#include "core/station.h"

namespace velkar::logbook {

/// Draws the log menu from a cleared screen.
void drawLogMenu(core::Station& st);
/// Runs the log menu until M; returns Redraw (the main screen is drawn next).
core::After logMenu(core::Station& st);

}  // namespace velkar::logbook
