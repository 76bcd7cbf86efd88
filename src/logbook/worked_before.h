// The worked-before check on entering keyboard mode after a new worked call: a beep when
// the call is in CallLookup, and a second beep with the first logged contact's call,
// name, town and state when log.dat holds one. A call never logged gives no sign.
#pragma once
#include "core/station.h"

namespace velkar::logbook {

/// Checks callToCheck against CallLookup and log.dat, writing at the text cursor;
/// clears callCheckPending whatever the result.
void workedBeforeCheck(core::Station& st);

}  // namespace velkar::logbook
