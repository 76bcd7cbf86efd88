// Searches read log.dat from the start, one record at a time,
// and show each hit with showRecord; Q at a display ends the search at once.
#include "logbook/search.h"

#include "core/drawing.h"
#include "core/item_reader.h"
#include "logbook/log_file.h"
#include "logbook/log_screen.h"

namespace velkar::logbook {

namespace {

// How an answer at a criteria prompt changes its criterion.
enum class Rule {
  Replace,    // the answer is the criterion
  YesNoKeep,  // "" any, Y yes, N no; anything else keeps the old value
  YesElseNo,  // "" any, Y yes; anything else no
};

// One row of the criteria form: askCriteria prints the label and hands applyAnswer the field that
// the member pointer selects. A further criterion needs a row here and a test in recordMatches,
// but no new prompt code.
struct CriterionPrompt {
  const char* label;
  std::string SearchCriteria::*criterion;
  Rule rule;
  bool inTallyForm;
};

// The prompts appear in this order. The rows marked true are the ones recordMatches still tests in
// the tally form; the two must agree, or a value left from an earlier search would filter the
// tally without being asked for.
constexpr CriterionPrompt kPrompts[] = {
    {"                   Date: ", &SearchCriteria::date, Rule::Replace, false},
    {"                   Band: ", &SearchCriteria::band, Rule::Replace, true},
    {"                   Mode: ", &SearchCriteria::mode, Rule::Replace, true},
    {"                   Call: ", &SearchCriteria::call, Rule::Replace, false},
    {"                  State: ", &SearchCriteria::state, Rule::Replace, false},
    {"      Two-way QRP (Y/N): ", &SearchCriteria::twoWayQrp, Rule::YesNoKeep, true},
    {"         QSL Sent (Y/N): ", &SearchCriteria::qslSent, Rule::YesElseNo, true},
    {"     QSL Received (Y/N): ", &SearchCriteria::qslReceived, Rule::YesNoKeep, true},
};

// With an old value of YES, the answer MAYBE leaves YES under YesNoKeep, because no branch
// applies, but gives NO under YesElseNo. An empty answer is stored under each rule and so lifts
// the criterion.
void applyAnswer(std::string& criterion, const std::string& answer, Rule rule) {
  if (rule == Rule::Replace || answer.empty()) {
    criterion = answer;
  } else if (answer == "Y") {
    criterion = "YES";
  } else if (answer == "N" || rule == Rule::YesElseNo) {
    criterion = "NO";
  }
}

bool passes(const std::string& criterion, const std::string& field) { return criterion.empty() || criterion == field; }

}  // namespace

platform::Key showRecord(core::Station& st, const LogRecord& r, bool waitForKey) {
  auto& screen = st.screen();
  screen.clear();
  screen.printLine("        Date: " + r.date);
  screen.printLine("        Time: " + r.time);
  screen.printLine("        Band: " + r.band);
  screen.printLine("        Mode: " + r.mode);
  screen.printLine("        Call: " + r.call);
  screen.printLine("        Name: " + r.name);
  screen.printLine("      Report: " + r.report);
  screen.printLine("    Location: " + r.town + ", " + r.state);
  screen.printLine("       Notes: " + r.notes);
  screen.printLine("      2X QRP: " + r.twoWayQrp);
  screen.printLine("    QSL Sent: " + r.qslSent);
  screen.printLine("QSL Received: " + r.qslReceived);
  screen.newLine();
  screen.newLine();
  core::printCentered(st, "Key <ENTER> for next or <Q> to quit...");
  if (!waitForKey) return platform::Key();
  const platform::Key key = waitUpperKey(st);
  screen.clear();
  return key;
}

void askCriteria(core::Station& st, bool tallyForm) {
  auto& screen = st.screen();
  screen.clear();
  for (const CriterionPrompt& p : kPrompts) {
    // A skipped criterion keeps its value from an earlier search, which does no harm because
    // recordMatches ignores it in the tally form.
    if (tallyForm && !p.inTallyForm) continue;
    screen.print(p.label);
    applyAnswer(st.state.logbook.searchCriteria.*p.criterion, askUpper(st, ""), p.rule);
  }
  screen.clear();
}

// Fields are compared whole and exactly: a band criterion of 20 does not pass a record with 20M.
// All the criteria that apply must pass, so one mismatch is enough to drop the record.
bool recordMatches(const SearchCriteria& c, const LogRecord& r, bool tallyForm) {
  if (!tallyForm && !passes(c.date, r.date)) return false;
  if (!passes(c.band, r.band) || !passes(c.mode, r.mode)) return false;
  if (!tallyForm && (!passes(c.call, r.call) || !passes(c.state, r.state))) return false;
  return passes(c.twoWayQrp, r.twoWayQrp) && passes(c.qslSent, r.qslSent) && passes(c.qslReceived, r.qslReceived);
}

void simpleCallSearch(core::Station& st) {
  auto& screen = st.screen();
  auto& s = st.state;
  screen.clear();
  for (;;) {
    bool found = false;
    s.logbook.searchCriteria.call = askUpper(st, "Call to search");
    const std::string call = s.logbook.searchCriteria.call;
    if (call.empty()) {
      screen.clear();
      return;
    }
    {
      // A new reader for each call starts again at the first record, and its scope ends before the
      // next prompt.
      core::ItemReader in(kLogFile);
      LogRecord r;
      while (nextRecord(in, r, s.logbook.separatorLine)) {
        if (r.call != call) continue;
        found = true;
        // Q leaves the whole search, not just this call; showRecord has already cleared the screen
        // by then.
        if (showRecord(st, r, true).is('Q')) return;
      }
    }
    screen.clear();
    // The not-found line stays above the next prompt.
    if (!found) {
      screen.printLine(call + " not found...");
      screen.newLine();
    }
  }
}

void complexSearch(core::Station& st) {
  auto& s = st.state;
  askCriteria(st, false);
  st.screen().printLine("Searching....");
  {
    core::ItemReader in(kLogFile);
    LogRecord r;
    while (nextRecord(in, r, s.logbook.separatorLine)) {
      // The order around && matters: showRecord draws and waits for a key, so it may run only
      // after the record has matched.
      if (recordMatches(s.logbook.searchCriteria, r, false) && showRecord(st, r, true).is('Q')) return;
    }
  }
  st.screen().clear();
}

// A state of CANADA (6 characters) is shown, TX (2) is not, and neither is a record with an empty
// state. No criterion is asked for or changed.
void dxSearch(core::Station& st) {
  auto& s = st.state;
  core::ItemReader in(kLogFile);
  LogRecord r;
  while (nextRecord(in, r, s.logbook.separatorLine)) {
    // A state code is two letters; anything longer names a country.
    if (r.state.size() > 2 && showRecord(st, r, true).is('Q')) return;
  }
}

}  // namespace velkar::logbook
