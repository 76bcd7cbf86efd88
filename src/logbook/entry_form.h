// The entry form, Add Entry, Log QSO and Update Log File.
#pragma once
#include "core/station.h"

namespace velkar::logbook {

/// F12 or "+" in keyboard mode: appends the contact being worked to temp.dat.
void logQso(core::Station& st);

}  // namespace velkar::logbook
