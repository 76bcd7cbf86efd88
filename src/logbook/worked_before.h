// The worked-before check on entering keyboard mode after a new worked call.
#pragma once
#include "core/station.h"

namespace velkar::logbook {

/// Beeps and shows the first logged contact when callToCheck was worked; clears callCheckPending.
void workedBeforeCheck(core::Station& st);

}  // namespace velkar::logbook
