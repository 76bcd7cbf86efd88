// The help menu and the topic views, read from cwhelp.dat in the current directory.
#pragma once
#include "core/station.h"

namespace velkar::settings {

/// The help menu in text mode; a topic key shows its section of cwhelp.dat, F10 leaves
/// in graphics mode with Redraw.
core::After showHelp(core::Station& st);

}  // namespace velkar::settings
