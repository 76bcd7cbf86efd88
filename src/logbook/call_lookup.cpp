// The call-sign lookup table from log.dat.
#include "logbook/call_lookup.h"

#include "core/item_reader.h"
#include "logbook/log_file.h"

namespace velkar::logbook {

void buildCallLookup(core::ProgramState& state, const std::string& logPath) {
  // One streamed pass gives the same table as counting first and filling after.
  state.CallLookup.clear();
  core::ItemReader in(logPath);
  while (!in.atEnd()) {
    readRecord(in, state.currentRecord);
    state.CallLookup.push_back(state.currentRecord.call);
  }
  state.logRecordCount = static_cast<int>(state.CallLookup.size());
  state.CallLookup.resize(state.CallLookup.size() + 101, core::kFreeCallSlot);
}

}  // namespace velkar::logbook
