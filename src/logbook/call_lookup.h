// CallLookup: the calls of log.dat in file order, then free "*" slots for the calls
// logged while the station runs; the worked-before check searches it.
#pragma once
#include <string>

#include "core/program_state.h"

namespace velkar::logbook {

/// Builds CallLookup from log.dat and sets logRecordCount; new records take the separator
/// line of the log's last record.
void buildCallLookup(core::ProgramState& state, const std::string& logPath = "log.dat");

}  // namespace velkar::logbook
