// The state tally on the small fixture log: which records count for which state, the
// filters, the table of fifty entries and the two totals.
#include "logbook/tally.h"

#include <gtest/gtest.h>

#include "log_fixture.h"

namespace velkar::testing {
namespace {

// The screen of a tally whose five filter answers are `answers`, waiting for the last key.
struct Tally {
  explicit Tally(const std::vector<core::LogRecord>& log, const std::string& answers = "\r\r\r\r\r") {
    writeLog(log);
    t.type(answers);
    EXPECT_FALSE(t.run(logbook::stateTally));
  }
  // The entry of StateList position i (0-49) as shown: its 14-column zone.
  std::string entry(int i) const { return t.row(7 + i / 5).substr(static_cast<size_t>(i % 5) * 14, 14); }
  TestStation t;
};

constexpr int kCT = 6, kHW = 10, kNY = 33;

TEST(StateTally, CountsEachStateCode) {
  Tally tally(fixtureLog());
  EXPECT_EQ(std::string(32, ' ') + "<STATE TOTALS>", tally.t.trimmedRow(1));
  EXPECT_EQ("  Band:           Mode:", tally.t.trimmedRow(3));
  EXPECT_EQ("2X QRP:       Sent QSL:     Rcvd. QSL:", tally.t.trimmedRow(4));
  EXPECT_EQ("AK -          ", tally.entry(0));
  EXPECT_EQ("CT -  3       ", tally.entry(kCT));
  EXPECT_EQ("HW -  1       ", tally.entry(kHW));  // HI (a record of its own) counts nowhere
  EXPECT_EQ("NY -  1       ", tally.entry(kNY));
  EXPECT_EQ("WY -          ", tally.entry(49));
  EXPECT_EQ("", tally.t.trimmedRow(17));
  // DX, HI and "?" records are read but match no state.
  EXPECT_EQ(std::string(31, ' ') + "Total matches:  5", tally.t.trimmedRow(18));
  EXPECT_EQ(std::string(31, ' ') + "Total records:  9", tally.t.trimmedRow(19));
  EXPECT_EQ(9, tally.t.st.state.tables.logRecordCount);
  EXPECT_EQ(3, tally.t.st.state.tables.StateTally[kCT]);
}

TEST(StateTally, FiltersNarrowOnlyBandModeAndFlags) {
  Tally tally(fixtureLog(), "\rcw\ry\r\r\r");
  auto& sc = tally.t.st.state.logbook.searchCriteria;
  EXPECT_EQ("YES", sc.twoWayQrp);
  EXPECT_EQ("2X QRP: YES   Sent QSL:     Rcvd. QSL:", tally.t.trimmedRow(4));
  EXPECT_EQ("CT -  1       ", tally.entry(kCT));
  EXPECT_EQ("NY -  1       ", tally.entry(kNY));
  EXPECT_EQ(std::string(31, ' ') + "Total matches:  2", tally.t.trimmedRow(18));

  // Criteria left by a complex search do not narrow the tally.
  TestStation t;
  writeLog(fixtureLog());
  t.st.state.logbook.searchCriteria.call = "K2ABC";
  t.st.state.logbook.searchCriteria.date = "01-01-99";
  t.st.state.logbook.searchCriteria.state = "NY";
  t.type("20m\r\r\r\r\r");
  EXPECT_FALSE(t.run(logbook::stateTally));
  EXPECT_EQ("  Band: 20M       Mode:", t.trimmedRow(3));
  EXPECT_EQ(std::string(31, ' ') + "Total matches:  3", t.trimmedRow(18));  // CT twice, HW
}

TEST(StateTally, EmptyLog) {
  Tally tally({});
  for (int i = 0; i < 50; ++i) EXPECT_EQ(tally.t.st.state.tables.StateList[i] + " -          ", tally.entry(i));
  EXPECT_EQ(std::string(31, ' ') + "Total matches:  0", tally.t.trimmedRow(18));
  EXPECT_EQ(std::string(31, ' ') + "Total records:  0", tally.t.trimmedRow(19));
  EXPECT_EQ(0, tally.t.st.state.tables.logRecordCount);
}

}  // namespace
}  // namespace velkar::testing
