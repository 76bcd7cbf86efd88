// The log menu and its dispatch.
#pragma once
#include "core/station.h"

namespace velkar::logbook {

/// Runs the log menu until M; returns Redraw.
core::After logMenu(core::Station& st);

}  // namespace velkar::logbook
