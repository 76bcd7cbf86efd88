// QSL confirmation: which records are offered, what the marks change, and the files after
// the dialogue: log.dat in its order, log.old as the log before the change, pending QSOs
// in temp.dat untouched, no scratch file left.
#include "logbook/qsl_rewrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/fault.h"
#include "core/text_file.h"
#include "log_fixture.h"

namespace velkar::testing {
namespace {

constexpr const char* kPending = "pending QSOs\r\n";

struct QslStation : TestStation {
  QslStation() {
    writeLog(fixtureLog());
    writeFile("temp.dat", kPending);
  }
};

TEST(QslConfirmation, MarksOnlyTheChosenRecordAndKeepsTheOldLog) {
  QslStation t;
  t.type("w1aw\r");
  t.press("ENTER");  // ENTER and Q do nothing while a record is offered
  t.press("q");
  t.press("s");
  t.type("kk");
  t.type("q\r");
  EXPECT_TRUE(t.run(logbook::qslConfirmation));

  auto expected = fixtureLog();
  expected[0].qslSent = "YES";
  EXPECT_EQ(expected, readLog());
  EXPECT_EQ(logText(fixtureLog()), readFile("log.old"));
  EXPECT_EQ(kPending, readFile("temp.dat"));
  EXPECT_FALSE(core::fileExists(logbook::kScratchFile));
  // log.old is a file of its own: what is added to the log later does not reach it.
  {
    core::TextFileWriter out("log.dat", core::TextFileWriter::Mode::Append);
    logbook::writeRecord(out, fixtureLog()[1]);
    out.close();
  }
  EXPECT_EQ(logText(fixtureLog()), readFile("log.old"));
}

TEST(QslConfirmation, LeftoversOfAnInterruptedRewriteAreReplaced) {
  QslStation t;
  writeFile(logbook::kScratchFile, "01-01-25\r\n");
  writeFile("log.old.tmp", "junk");
  writeFile("log.old", "older\r\n");
  t.type("w1aw\rskk");
  t.type("q\r");
  EXPECT_TRUE(t.run(logbook::qslConfirmation));
  auto expected = fixtureLog();
  expected[0].qslSent = "YES";
  EXPECT_EQ(expected, readLog());
  EXPECT_EQ(logText(fixtureLog()), readFile("log.old"));
  EXPECT_FALSE(core::fileExists(logbook::kScratchFile));
  EXPECT_FALSE(core::fileExists("log.old.tmp"));
}

TEST(InstallNewLog, StoppedAfterAnyStepLeavesACompleteLog) {
  // Each pass stops the replacement after one more step, as a crash there would.
  const std::string oldLog = logText(fixtureLog());
  auto changed = fixtureLog();
  changed[3].qslSent = "YES";
  const std::string newLog = logText(changed);
  struct Stop {};
  for (int stopAfter = 1;; ++stopAfter) {
    SCOPED_TRACE(stopAfter);
    TempStationDir dir;
    writeFile("log.dat", oldLog);
    writeFile("log.old", "older\r\n");
    writeFile(logbook::kScratchFile, newLog);
    int steps = 0;
    bool stopped = false;
    try {
      logbook::installNewLog(logbook::kScratchFile, [&] {
        if (++steps == stopAfter) throw Stop{};
      });
    } catch (const Stop&) {
      stopped = true;
    }
    const std::string log = readFile("log.dat");
    EXPECT_TRUE(log == oldLog || log == newLog);
    const std::string old = readFile("log.old");
    EXPECT_TRUE(old == "older\r\n" || old == oldLog);
    if (log == newLog) {
      EXPECT_EQ(oldLog, old);
    }
    if (!stopped) {
      EXPECT_EQ(newLog, log);
      EXPECT_FALSE(core::fileExists(logbook::kScratchFile));
      break;
    }
  }
}

TEST(QslConfirmation, OfferShowsTheRecordAndTheKeys) {
  QslStation t;
  t.type("w1aw\r");
  EXPECT_FALSE(t.run(logbook::qslConfirmation));
  EXPECT_EQ("        Date: 01-05-25", t.trimmedRow(1));
  EXPECT_EQ(std::string(20, ' ') + "Key <ENTER> for next or <Q> to quit...", t.trimmedRow(15));
  EXPECT_EQ(std::string(25, ' ') + "<S>sent   <R>eceived   S<K>ip", t.trimmedRow(17));
}

TEST(QslConfirmation, NoMarkChangesNoFile) {
  QslStation t;
  writeFile("log.old", "the log before\r\n");
  t.type("w1aw\rkkk");  // every record skipped
  t.type("zz9zz\r");    // a call that is not in the log
  t.type("\r");         // an empty answer
  t.type("Q\r");
  EXPECT_TRUE(t.run(logbook::qslConfirmation));
  EXPECT_EQ(logText(fixtureLog()), readFile("log.dat"));
  EXPECT_EQ("the log before\r\n", readFile("log.old"));
  EXPECT_EQ(kPending, readFile("temp.dat"));
  EXPECT_FALSE(core::fileExists(logbook::kScratchFile));
}

TEST(QslConfirmation, MarkingAgainRewritesAgain) {
  QslStation t;
  t.type("w1aw\rrkk");
  t.type("w1aw\r");
  EXPECT_FALSE(t.run(logbook::qslConfirmation));
  EXPECT_EQ("QSL Received: YES", t.trimmedRow(12));  // the first record, offered again

  auto once = fixtureLog();
  once[0].qslReceived = "YES";
  t.fromNow();
  t.type("w1aw\rrkk");  // R on a flag that already holds YES still counts as a change
  t.type("q\r");
  EXPECT_TRUE(t.run(logbook::qslConfirmation));
  EXPECT_EQ(once, readLog());
  EXPECT_EQ(logText(once), readFile("log.old"));
}

TEST(QslConfirmation, ReceivedAndSentOnSeveralRecords) {
  QslStation t;
  t.type("w1aw\rrsk");
  t.type("q\r");
  EXPECT_TRUE(t.run(logbook::qslConfirmation));
  auto expected = fixtureLog();
  expected[0].qslReceived = "YES";
  expected[2].qslSent = "YES";  // already YES: marking never clears
  EXPECT_EQ(expected, readLog());
}

TEST(QslConfirmation, ACutOffLogIsAFaultThatChangesNothing) {
  QslStation t;
  const std::string cut = logText(fixtureLog()) + "10-10-25\r\n12:00\r\n";
  writeFile("log.dat", cut);
  t.type("w1aw\rsss");
  t.type("q\r");
  EXPECT_THROW(t.run(logbook::qslConfirmation), core::Fault);
  EXPECT_EQ(cut, readFile("log.dat"));
  EXPECT_FALSE(core::fileExists("log.old"));
  EXPECT_FALSE(core::fileExists(logbook::kScratchFile));
  EXPECT_EQ(kPending, readFile("temp.dat"));
}

TEST(QslConfirmation, ASymlinkedLogStaysALinkAndItsTargetChanges) {
  QslStation t;
  ASSERT_EQ(0, ::mkdir("logs", 0755));
  ASSERT_EQ(0, ::rename("log.dat", "logs/mylog.dat"));
  ASSERT_EQ(0, ::symlink("logs/mylog.dat", "log.dat"));
  t.type("w1aw\rskk");
  t.type("q\r");
  EXPECT_TRUE(t.run(logbook::qslConfirmation));
  auto expected = fixtureLog();
  expected[0].qslSent = "YES";
  struct stat st {};
  ASSERT_EQ(0, ::lstat("log.dat", &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(expected, readLog("logs/mylog.dat"));
  ASSERT_EQ(0, ::lstat("log.old", &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));  // the old log itself, not a second link
  EXPECT_EQ(logText(fixtureLog()), readFile("log.old"));
  EXPECT_FALSE(core::fileExists("logs/mylog.dat.new"));
}

}  // namespace
}  // namespace velkar::testing
