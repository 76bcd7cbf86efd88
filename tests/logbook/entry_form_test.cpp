// The entry form, Add Entry, Log QSO and Update Log File: what reaches log.dat and
// temp.dat, and what the form asks.
#include "logbook/entry_form.h"

#include <gtest/gtest.h>

#include "log_fixture.h"
#include "logbook/call_lookup.h"
#include "logbook/search.h"

namespace velkar::testing {
namespace {

using core::LogRecord;

// The answers for a new record, date to notes.
constexpr const char* kTenAnswers = "jun 15\r12:00z\r20m\rcw\rw1aw\r\r599\rnewington\rct\r\"ok, fine\"\r";

TEST(AddEntry, AddsRecordsWhileTheAnswerIsY) {
  TestStation t;
  writeLog({});
  t.type("x\r");  // asks again
  t.type("y\r");
  t.type(kTenAnswers);
  t.type("b0");  // two-way QRP on, save
  t.type("Y\r");
  t.type(kTenAnswers);
  t.type("q");  // this one is abandoned
  t.type("n\r");
  EXPECT_TRUE(t.run(logbook::addEntry));

  const auto log = readLog();
  ASSERT_EQ(1u, log.size());
  const LogRecord& r = log[0];
  EXPECT_EQ("jun 15", r.date);  // date and time keep their letter case
  EXPECT_EQ("12:00z", r.time);
  EXPECT_EQ("20M", r.band);
  EXPECT_EQ("W1AW", r.call);
  EXPECT_EQ("", r.name);  // an empty answer is an empty field
  EXPECT_EQ("CT", r.state);
  EXPECT_EQ("OK, FINE", r.notes);  // a comma typed inside quotes stays in its field
  EXPECT_EQ("YES", r.twoWayQrp);
  EXPECT_EQ("NO", r.qslSent);
  EXPECT_EQ("", r.separatorLine);  // no record was read before in this run
  // Contacts added by hand are not looked up until the next start.
  EXPECT_EQ("*", t.st.state.tables.CallLookup[0]);
}

TEST(AddEntry, ANewRecordTakesTheSeparatorLineOfTheLastRecordRead) {
  // The log's own separator line goes on: start-up reads the log's last record, a search
  // the records it looks at.
  for (const bool searched : {false, true}) {
    SCOPED_TRACE(searched ? "after a search" : "after start-up");
    TestStation t;
    std::vector<LogRecord> log = fixtureLog();
    log.front().separatorLine = "== first";
    log.back().separatorLine = "== last";
    writeLog(log);
    logbook::buildCallLookup(t.st.state);
    if (searched) {
      t.type("w1aw\r");
      t.press("q");  // at the first record shown: the file is read no further
      EXPECT_TRUE(t.run(logbook::simpleCallSearch));
    }
    t.fromNow();
    t.type("y\r");
    t.type(kTenAnswers);
    t.type("0n\r");
    EXPECT_TRUE(t.run(logbook::addEntry));
    const auto after = readLog();
    ASSERT_EQ(log.size() + 1, after.size());
    EXPECT_EQ(searched ? "== first" : "== last", after.back().separatorLine);
  }
}

TEST(AddEntry, PromptComesBackAfterEachForm) {
  TestStation t;
  writeLog({});
  t.type("y\r");
  t.type(kTenAnswers);
  t.type("0");
  EXPECT_FALSE(t.run(logbook::addEntry));
  EXPECT_EQ("Add entry (Y/N)?", t.trimmedRow(1));
  EXPECT_EQ(1u, readLog().size());  // on disk while the next prompt waits
}

TEST(EntryForm, AsksEachUnenteredFieldTopToBottom) {
  TestStation f;
  LogRecord r = contact("06-15-25", "?", "W1AW", "?", "?", "CT");
  r.notes = "?";
  f.type("20m\r?\r");  // band; "?" at the name asks for it again
  EXPECT_FALSE(f.run([&r](core::Station& st) {
    core::TextFileWriter out("log.dat", core::TextFileWriter::Mode::Append);
    logbook::editRecord(st, r, out);
  }));
  EXPECT_EQ("(1)         Date: 06-15-25", f.trimmedRow(1));
  EXPECT_EQ("(3)         Band: 20M", f.trimmedRow(3));
  EXPECT_EQ("(6)         Name: ?", f.trimmedRow(6));
  EXPECT_EQ("", f.trimmedRow(7));  // the form stops at the field it asks for
}

TEST(EntryForm, ItemKeys) {
  TestStation t;
  LogRecord r = contact("06-15-25", "20M", "W1AW", "HIRAM", "NEWINGTON", "CT", "MAYBE");
  t.type("5");  // the call is asked again, the rest kept
  t.type("k1abc\r");
  t.type("b");   // any text but NO becomes NO
  t.type("cc");  // twice is back where it was
  t.type("d");
  t.type("z");  // unknown keys only draw the form again
  t.press("F3");
  EXPECT_FALSE(t.run([&r](core::Station& st) {
    core::TextFileWriter out("log.dat", core::TextFileWriter::Mode::Append);
    logbook::editRecord(st, r, out);
  }));
  EXPECT_EQ("(5)         Call: K1ABC", t.trimmedRow(5));
  EXPECT_EQ("(6)         Name: HIRAM", t.trimmedRow(6));
  EXPECT_EQ("(B)       2X QRP: NO", t.trimmedRow(11));
  EXPECT_EQ("(C)     QSL Sent: NO", t.trimmedRow(12));
  EXPECT_EQ("(D) QSL Received: YES", t.trimmedRow(13));
  EXPECT_EQ("Key item to enter/change, <0> to save, or <Q> to quit...", t.trimmedRow(15));

  t.fromNow();
  t.type("0");
  bool saved = false;
  EXPECT_TRUE(t.run([&](core::Station& st) {
    core::TextFileWriter out("log.dat", core::TextFileWriter::Mode::Append);
    saved = logbook::editRecord(st, r, out);
  }));
  EXPECT_TRUE(saved);
  ASSERT_EQ(1u, readLog().size());
  EXPECT_EQ(r, readLog()[0]);
}

TEST(LogQso, WritesAPendingQsoOnlyForAWorkedStation) {
  TestStation t;
  for (const char* none : {"", "QRZ "}) {
    t.st.state.contact.workedCall = none;
    logbook::logQso(t.st);
  }
  EXPECT_FALSE(core::fileExists("temp.dat"));

  auto& s = t.st.state;
  s.contact.workedCall = "W1AW ";
  s.contact.qsoStartDate = "06-15-26";
  s.contact.qsoStartTime = "12:34";
  s.logbook.separatorLine = "****";
  logbook::logQso(t.st);
  logbook::logQso(t.st);
  const auto pending = readLog("temp.dat");  // on disk as soon as it returns
  ASSERT_EQ(2u, pending.size());
  LogRecord expected{"06-15-26", "12:34", "?", "CW", "W1AW", "?", "?", "?", "?", "?", "NO", "NO", "NO", "****"};
  EXPECT_EQ(expected, pending[0]);
  EXPECT_EQ(expected, pending[1]);
  EXPECT_TRUE(t.traceTexts().empty());  // no sound
}

TEST(UpdateLogFile, NoPendingFile) {
  TestStation t;
  writeLog(fixtureLog());
  logbook::buildCallLookup(t.st.state);
  const auto lookup = t.st.state.tables.CallLookup;
  EXPECT_FALSE(t.run(logbook::updateLogFile));  // waiting for a key under the message
  EXPECT_EQ(std::string(24, ' ') + "There are no entries to update!", t.trimmedRow(1));
  EXPECT_EQ(std::string(26, ' ') + "Hit any key to continue...", t.trimmedRow(5));
  t.fromNow();
  t.press("x");
  EXPECT_TRUE(t.run(logbook::updateLogFile));
  EXPECT_EQ(lookup, t.st.state.tables.CallLookup);
  EXPECT_EQ(9, t.st.state.tables.logRecordCount);
  EXPECT_EQ(logText(fixtureLog()), readFile("log.dat"));
}

TEST(UpdateLogFile, SavedAndDroppedPendingQsos) {
  TestStation t;
  writeLog(fixtureLog());
  logbook::buildCallLookup(t.st.state);
  auto& s = t.st.state;
  s.contact.qsoStartDate = "06-15-26";
  s.contact.qsoStartTime = "12:34";
  s.contact.workedCall = "K1ABC ";
  logbook::logQso(t.st);
  s.contact.workedCall = "N2XYZ ";
  logbook::logQso(t.st);

  t.type("20m\rjim\r579\rboston\rma\r\r0");  // the first completed and saved
  t.type("40m\r\r\r\r\r\rq");                // the second dropped
  EXPECT_TRUE(t.run(logbook::updateLogFile));

  auto expected = fixtureLog();
  expected.push_back(
      {"06-15-26", "12:34", "20M", "CW", "K1ABC", "JIM", "579", "BOSTON", "MA", "", "NO", "NO", "NO", "----"});
  EXPECT_EQ(expected, readLog());
  EXPECT_FALSE(core::fileExists("temp.dat"));
  // One call per update, that of the last pending QSO offered.
  EXPECT_EQ(10, s.tables.logRecordCount);
  EXPECT_EQ("N2XYZ", s.tables.CallLookup[9]);
  EXPECT_EQ("*", s.tables.CallLookup[10]);
}

TEST(UpdateLogFile, CallLookupKeepsAnEndMarkAndNoGap) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    int count;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"the last empty slot is used: the table grows", {"W1AW", "*"}, 1, {"W1AW", "K1ABC", "*"}},
      {"a count above the filled slots (a tally after Add Entry)", {"W1AW", "*", "*"}, 3, {"W1AW", "K1ABC", "*"}},
      {"a count below them (a tally after a dropped QSO)", {"W1AW", "N2XYZ", "*"}, 1, {"W1AW", "N2XYZ", "K1ABC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    writeLog({});
    auto& s = t.st.state;
    s.tables.CallLookup = c.before;
    s.tables.logRecordCount = c.count;
    s.contact.workedCall = "K1ABC ";
    logbook::logQso(t.st);
    t.type("\r\r\r\r\r\rq");
    EXPECT_TRUE(t.run(logbook::updateLogFile));
    ASSERT_GE(s.tables.CallLookup.size(), c.after.size());
    EXPECT_EQ(c.after,
              std::vector<std::string>(s.tables.CallLookup.begin(), s.tables.CallLookup.begin() + c.after.size()));
    EXPECT_EQ("*", s.tables.CallLookup.back());
    EXPECT_EQ(c.count + 1, s.tables.logRecordCount);
  }
}

}  // namespace
}  // namespace velkar::testing
