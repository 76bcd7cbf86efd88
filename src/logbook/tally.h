// The state tally: contacts per US state under the band, mode and flag criteria, shown
// as fifty entries five to a line with the matches and records totals.
#pragma once
#include "core/station.h"

namespace velkar::logbook {

/// Log menu T: asks the tally criteria, counts log.dat into StateTally and
/// logRecordCount, shows the table and waits for any key.
void stateTally(core::Station& st);

}  // namespace velkar::logbook
