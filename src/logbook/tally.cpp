// A record counts for a state only when its state field equals the code exactly (so HI
// counts for nothing: Hawaii is HW). Codes are two capitals, so the counter of a field is
// found by its two letters instead of comparing it with all fifty codes.
#include "logbook/tally.h"

#include <array>

#include "core/drawing.h"
#include "core/item_reader.h"
#include "logbook/log_file.h"
#include "logbook/log_screen.h"
#include "logbook/search.h"
#include "platform/terminal/screen.h"

namespace velkar::logbook {

namespace {

// Index of each two-capital code into StateList, -1 for a pair that is no state.
class StateIndex {
 public:
  explicit StateIndex(const std::array<std::string, 50>& codes) {
    slot_.fill(-1);
    for (size_t i = 0; i < codes.size(); ++i)
      if (const int k = key(codes[i]); k >= 0) slot_[static_cast<size_t>(k)] = static_cast<int>(i);
  }
  int of(const std::string& state) const {
    const int k = key(state);
    return k < 0 ? -1 : slot_[static_cast<size_t>(k)];
  }

 private:
  static int key(const std::string& s) {
    if (s.size() != 2 || s[0] < 'A' || s[0] > 'Z' || s[1] < 'A' || s[1] > 'Z') return -1;
    return (s[0] - 'A') * 26 + (s[1] - 'A');
  }
  std::array<int, 26 * 26> slot_{};
};

}  // namespace

void stateTally(core::Station& st) {
  auto& s = st.state;
  auto& screen = st.screen();
  askCriteria(st, true);
  screen.clear();
  screen.newLine();
  core::printCentered(st, "Working on state totals....");

  s.tables.StateTally.fill(0);
  int records = 0;
  const StateIndex index(s.tables.StateList);
  {
    core::ItemReader in(kLogFile);
    LogRecord r;
    while (nextRecord(in, r, s.logbook.separatorLine)) {
      ++records;
      if (!recordMatches(s.logbook.searchCriteria, r, true)) continue;
      if (const int i = index.of(r.state); i >= 0) ++s.tables.StateTally[static_cast<size_t>(i)];
    }
  }
  s.tables.logRecordCount = records;

  const SearchCriteria& c = s.logbook.searchCriteria;
  screen.clear();
  core::printCentered(st, "<STATE TOTALS>");
  screen.newLine();
  screen.print("  Band: " + c.band);
  screen.nextZone();
  screen.printLine("    Mode: " + c.mode);
  screen.print("2X QRP: " + c.twoWayQrp);
  screen.nextZone();
  screen.print("Sent QSL: " + c.qslSent);
  screen.nextZone();
  screen.printLine("Rcvd. QSL: " + c.qslReceived);
  screen.newLine();
  screen.newLine();
  int total = 0;
  for (size_t i = 0; i < s.tables.StateList.size(); ++i) {
    screen.print(s.tables.StateList[i] + " - ");
    if (s.tables.StateTally[i] != 0) screen.printNumber(s.tables.StateTally[i]);
    screen.nextZone();
    total += s.tables.StateTally[i];
  }
  screen.newLine();
  core::printCentered(st, "Total matches: " + platform::numberText(total));
  core::printCentered(st, "Total records: " + platform::numberText(records));
  st.console.waitKey();
}

}  // namespace velkar::logbook
