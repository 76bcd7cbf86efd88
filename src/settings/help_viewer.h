// The help menu and topic views from cwhelp.dat.
#pragma once
#include "core/station.h"

namespace velkar::settings {

/// The help menu; leaves only by F10, with Redraw.
core::After showHelp(core::Station& st);

}  // namespace velkar::settings
