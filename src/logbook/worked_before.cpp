// The look-up stops at the first "*" slot, which always follows the filled part of
// CallLookup; only a call found there costs a read of log.dat.
#include "logbook/worked_before.h"

#include "core/item_reader.h"
#include "logbook/log_file.h"

namespace velkar::logbook {

namespace {
bool inCallLookup(const core::ProgramState& s) {
  for (const std::string& slot : s.tables.CallLookup) {
    if (slot == core::kFreeCallSlot) return false;
    if (slot == s.contact.callToCheck) return true;
  }
  return false;
}
}  // namespace

void workedBeforeCheck(core::Station& st) {
  auto& s = st.state;
  if (inCallLookup(s)) {
    st.hw.beep();
    core::ItemReader in(kLogFile);
    LogRecord r;
    while (nextRecord(in, r, s.logbook.separatorLine)) {
      if (r.call != s.contact.callToCheck) continue;
      st.hw.beep();
      auto& screen = st.screen();
      screen.print(r.call);
      screen.nextZone();
      screen.print(r.name);
      screen.nextZone();
      screen.print(r.town + ", ");
      screen.nextZone();
      screen.printLine(r.state);
      break;
    }
  }
  s.contact.callCheckPending = false;
}

}  // namespace velkar::logbook
