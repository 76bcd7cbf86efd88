// The worked-before check: beeps and the one line in the keyboard-mode window.
#include "logbook/worked_before.h"

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "logbook/call_lookup.h"
#include "screen/keyboard_mode.h"

namespace velkar::testing {
namespace {

// Each case runs on a new station, so the beep count is that of one check alone: two for a call
// found in the log, one for a call known only to CallLookup, none for an unknown call.
TEST(WorkedBefore, BeepsAndFirstContact) {
  struct Case {
    const char* name;
    const char* call;
    bool addToLookupOnly;  // in CallLookup (a dropped pending QSO) but in no record
    int beeps;
    const char* line;
  };
  const Case cases[] = {
      {"three contacts: the oldest is shown", "W1AW", false, 2, "W1AW          HIRAM         NEWINGTON,    CT"},
      {"in CallLookup only", "N2XYZ", true, 1, ""},
      {"never logged", "K9NEW", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    writeLog(fixtureLog());
    auto& s = t.st.state;
    logbook::buildCallLookup(s);
    // Set after buildCallLookup has run on the log, so the table holds a call that no record can
    // supply a line for.
    if (c.addToLookupOnly) s.tables.CallLookup[9] = c.call;
    s.contact.callToCheck = c.call;
    s.contact.callCheckPending = true;
    t.console.screen().setWindow(21, 25);
    logbook::workedBeforeCheck(t.st);
    EXPECT_EQ(c.beeps, t.sidetone.beeps);
    EXPECT_EQ(c.line, t.trimmedRow(21));
    // The request is used up whatever the outcome, even for a call never logged.
    EXPECT_FALSE(s.contact.callCheckPending);
  }
}

// The flag is raised once, before two entries into keyboard mode, each ended by the Up key. A
// second check would bring the total to four beeps.
TEST(WorkedBefore, OncePerEnteredCall) {
  TestStation t;
  writeLog(fixtureLog());
  auto& s = t.st.state;
  logbook::buildCallLookup(s);
  s.contact.callToCheck = "K2ABC";
  s.contact.callCheckPending = true;
  for (int entry = 0; entry < 2; ++entry) {
    t.fromNow();
    t.press("UP");
    EXPECT_TRUE(t.run([](core::Station& st) { screen::keyboardMode(st); }));
  }
  EXPECT_EQ(2, t.sidetone.beeps);
}

}  // namespace
}  // namespace velkar::testing
