// The call-sign lookup table from log.dat.
#include "logbook/call_lookup.h"

#include "core/item_reader.h"
#include "logbook/log_file.h"

namespace velkar::logbook {

void buildCallLookup(core::ProgramState& state, const std::string& logPath) {
  // One streamed pass gives the same table as counting first and filling after.
  state.tables.CallLookup.clear();
  core::ItemReader in(logPath);
  while (!in.atEnd()) {
    readRecord(in, state.logbook.currentRecord);
    state.tables.CallLookup.push_back(state.logbook.currentRecord.call);
  }
  state.tables.logRecordCount = static_cast<int>(state.tables.CallLookup.size());
  state.tables.CallLookup.resize(state.tables.CallLookup.size() + 101, core::kFreeCallSlot);
}

}  // namespace velkar::logbook
