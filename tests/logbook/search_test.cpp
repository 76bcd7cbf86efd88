// The log menu and its searches on the small fixture log: what each display shows, in
// which order, when a search ends, and how answers become criteria.
#include "logbook/search.h"

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "logbook/log_menu.h"

namespace velkar::testing {
namespace {

using core::LogRecord;

// Keys that are left unused when a command returns tell how many displays it waited at.
constexpr int kSpareKeys = 30;

int displaysBeforeReturn(TestStation& t, void (*command)(core::Station&)) {
  for (int i = 0; i < kSpareKeys; ++i) t.press("ENTER");
  EXPECT_TRUE(t.run(command));
  return kSpareKeys - static_cast<int>(t.frontend.pending());
}

TEST(LogMenu, LettersInEitherCaseAndOtherKeysIgnored) {
  TestStation t;
  writeLog({});
  t.press("x");
  t.press("F5");
  t.press("ENTER");
  t.press("d");  // DX search of an empty log returns at once to the menu
  t.press("m");
  core::After after = core::After::Stay;
  EXPECT_TRUE(t.run([&](core::Station& st) { after = logbook::logMenu(st); }));
  EXPECT_EQ(core::After::Redraw, after);
  EXPECT_EQ(0u, t.frontend.pending());
  EXPECT_EQ(std::string(29, ' ') + "<LOG SEARCH OPTIONS>", t.trimmedRow(1));
  EXPECT_EQ(std::string(29, ' ') + "<S>imple Call Search", t.trimmedRow(4));
  EXPECT_EQ(std::string(29, ' ') + "<M>ORSE Main Menu", t.trimmedRow(18));
  EXPECT_EQ(std::string(29, ' ') + "Key desired option...", t.trimmedRow(21));
}

TEST(SimpleCallSearch, ShowsEveryRecordOfTheCallOldestFirst) {
  const char* dates[] = {"01-05-25", "03-15-25", "07-04-25"};
  for (int shown = 1; shown <= 3; ++shown) {
    SCOPED_TRACE(shown);
    TestStation t;
    writeLog(fixtureLog());
    t.type("w1aw\r");
    for (int i = 1; i < shown; ++i) t.press("ENTER");
    EXPECT_FALSE(t.run(logbook::simpleCallSearch));  // waiting at display number `shown`
    EXPECT_EQ(std::string("        Date: ") + dates[shown - 1], t.trimmedRow(1));
    EXPECT_EQ("        Call: W1AW", t.trimmedRow(5));
    EXPECT_EQ(std::string(20, ' ') + "Key <ENTER> for next or <Q> to quit...", t.trimmedRow(15));
  }
  TestStation t;
  writeLog(fixtureLog());
  t.type("W1AW\r");
  EXPECT_EQ(4, displaysBeforeReturn(t, logbook::simpleCallSearch));  // three records, then the empty answer
}

TEST(SimpleCallSearch, QuitAtADisplayEndsAtOnce) {
  TestStation t;
  std::vector<core::LogRecord> log = fixtureLog();
  for (auto& r : log) r.separatorLine = "-- " + r.date;  // which record was read last
  writeLog(log);
  t.type("w1aw\r");
  t.press("ENTER");
  t.press("q");
  t.press("ENTER");  // would be the answer to a next prompt
  EXPECT_TRUE(t.run(logbook::simpleCallSearch));
  EXPECT_EQ(1u, t.frontend.pending());
  // The file was read no further: the next new record takes this one's separator line.
  EXPECT_EQ("-- 03-15-25", t.st.state.logbook.separatorLine);
}

TEST(SimpleCallSearch, NotFoundLineStaysAboveTheNextPrompt) {
  TestStation t;
  writeLog(fixtureLog());
  t.type("zz9zz\r");
  EXPECT_FALSE(t.run(logbook::simpleCallSearch));
  EXPECT_EQ("ZZ9ZZ not found...", t.trimmedRow(1));
  EXPECT_EQ("", t.trimmedRow(2));
  EXPECT_EQ("Call to search?", t.trimmedRow(3));
  EXPECT_EQ("ZZ9ZZ", t.st.state.logbook.searchCriteria.call);

  TestStation empty;
  writeLog({});
  empty.type("\r");
  EXPECT_TRUE(empty.run(logbook::simpleCallSearch));
  EXPECT_EQ("", empty.trimmedRow(1));
}

TEST(ComplexSearch, AnswersSelectRecords) {
  struct Case {
    const char* name;
    const char* answers;  // date, band, mode, call, state, QRP, sent, received
    int shown;
  };
  const Case cases[] = {
      {"every answer empty lists the whole log", "\r\r\r\r\r\r\r\r", 9},
      {"a lower-case band matches the upper-case field", "\r20m\r\r\r\r\r\r\r", 5},
      {"call and state together", "\r\rcw\rw1aw\rct\r\r\r\r", 3},
      {"two-way QRP yes", "\r\r\r\r\ry\r\r\r", 2},
      {"QSL sent with an unknown answer selects NO", "\r\r\rw1aw\r\r\rx\r\r", 1},
      {"a date", "01-05-25\r\r\r\r\r\r\r\r", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    writeLog(fixtureLog());
    t.type(c.answers);
    EXPECT_EQ(c.shown, displaysBeforeReturn(t, logbook::complexSearch));
  }
}

TEST(ComplexSearch, NothingFoundShowsSearchingUntilTheEnd) {
  TestStation t;
  writeLog(fixtureLog());
  t.type("\r\r\rNOBODY\r\r\r\r\r");
  t.press("ENTER");
  // The search ends by itself; no display waited for a key.
  EXPECT_TRUE(t.run(logbook::complexSearch));
  EXPECT_EQ(1u, t.frontend.pending());
}

TEST(AskCriteria, FlagAnswerRules) {
  struct Case {
    const char* name;
    const char* before;  // the value of each of the three flag criteria before
    const char* answer;  // the same answer at all three flag prompts
    const char* qrp;
    const char* sent;
    const char* received;
  };
  const Case cases[] = {
      {"empty means any", "YES", "", "", "", ""},
      {"y", "NO", "y", "YES", "YES", "YES"},
      {"n", "YES", "N", "NO", "NO", "NO"},
      {"anything else keeps QRP and received, and gives NO for sent", "YES", "X", "YES", "NO", "YES"},
      {"a whole word is anything else", "", "YES", "", "NO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    auto& sc = t.st.state.logbook.searchCriteria;
    sc.twoWayQrp = sc.qslSent = sc.qslReceived = c.before;
    sc.call = "W1AW";
    const std::string a = std::string(c.answer) + "\r";
    t.type("20m\r\r" + a + a + a);  // the tally form: band, mode, three flags
    EXPECT_TRUE(t.run([](core::Station& st) { logbook::askCriteria(st, true); }));
    EXPECT_EQ("20M", sc.band);
    EXPECT_EQ("", sc.mode);
    EXPECT_EQ("W1AW", sc.call);  // not asked in the tally form
    EXPECT_EQ(c.qrp, sc.twoWayQrp);
    EXPECT_EQ(c.sent, sc.qslSent);
    EXPECT_EQ(c.received, sc.qslReceived);
  }
}

TEST(AskCriteria, PromptsStandBeforeTheAnswers) {
  TestStation t;
  t.type("\r\r\r\r\r\r\r");  // waiting at the last of the eight
  EXPECT_FALSE(t.run([](core::Station& st) { logbook::askCriteria(st, false); }));
  EXPECT_EQ("                   Date: ?", t.trimmedRow(1));
  EXPECT_EQ("                  State: ?", t.trimmedRow(5));
  EXPECT_EQ("      Two-way QRP (Y/N): ?", t.trimmedRow(6));
  EXPECT_EQ("     QSL Received (Y/N): ?", t.trimmedRow(8));
}

TEST(DxSearch, ShowsStatesLongerThanTwoCharacters) {
  TestStation t;
  writeLog(fixtureLog());
  EXPECT_EQ(2, displaysBeforeReturn(t, logbook::dxSearch));

  TestStation first;
  writeLog(fixtureLog());
  EXPECT_FALSE(first.run(logbook::dxSearch));
  EXPECT_EQ("        Call: DL1XYZ", first.trimmedRow(5));
  EXPECT_EQ("    Location: BERLIN, GERMANY", first.trimmedRow(8));
}

}  // namespace
}  // namespace velkar::testing
