// The call-sign lookup table from log.dat.
#include "logbook/call_lookup.h"

#include <utility>

#include "logbook/log_file.h"

namespace velkar::logbook {

void buildCallLookup(core::ProgramState& state, const std::string& logPath) {
  LoggedCalls logged = readLoggedCalls(logPath);
  state.tables.CallLookup = std::move(logged.calls);
  // Counted before the free slots are added, so it covers logged calls only.
  state.tables.logRecordCount = static_cast<int>(state.tables.CallLookup.size());
  state.tables.CallLookup.resize(state.tables.CallLookup.size() + 101, core::kFreeCallSlot);
  // With an empty log there is no last record, and the separator line already in the state stays.
  if (state.tables.logRecordCount > 0) state.logbook.separatorLine = std::move(logged.last.separatorLine);
}

}  // namespace velkar::logbook
