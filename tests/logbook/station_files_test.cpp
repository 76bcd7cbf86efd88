// Log QSO and Update Log File under faults: a full disk, a failing call, an update that
// ends half way, a temp.dat cut off inside a record. No record is ever in both files, and
// no file is left ending inside a record.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "core/fault.h"
#include "core/file_io.h"
#include "log_fixture.h"
#include "logbook/call_lookup.h"
#include "logbook/entry_form.h"
#include "logbook/pending_move.h"
#include "support/faulty_file_io.h"

namespace velkar::testing {
namespace {

constexpr const char* kSaveOne = "20m\rjim\r579\rboston\rma\r\r0";
const std::vector<std::string> kPendingCalls = {"K1AA", "K2BB", "K3CC", "K4DD"};

struct PendingStation : TestStation {
  PendingStation() {
    writeLog(fixtureLog());
    logbook::buildCallLookup(st.state);
    st.state.contact.qsoStartDate = "06-15-26";
    st.state.contact.qsoStartTime = "12:34";
    for (const std::string& call : kPendingCalls) {
      st.state.contact.workedCall = call + " ";
      logbook::logQso(st);
    }
  }
  // The calls of the records added to log.dat, and those still pending.
  std::vector<std::string> added() const {
    std::vector<std::string> calls;
    const auto log = readLog();
    for (size_t i = fixtureLog().size(); i < log.size(); ++i) calls.push_back(log[i].call);
    return calls;
  }
  std::vector<std::string> pending() const {
    std::vector<std::string> calls;
    if (core::fileExists("temp.dat"))
      for (const auto& r : readLog("temp.dat")) calls.push_back(r.call);
    return calls;
  }
};

// At `after` from now, log.dat is replaced as an editor or sed -i replaces it: a new file
// holding its records and `extra`, renamed over it.
void replaceLogAt(TestStation& t, platform::Nanos after, const std::string& extra) {
  t.frontend.onRead = [when = t.clock.now() + after, extra, done = false](platform::Clock& clock) mutable {
    if (done || clock.now() < when) return;
    done = true;
    writeFile("log.dat.sed", readFile("log.dat") + extra);
    ASSERT_EQ(0, std::rename("log.dat.sed", "log.dat"));
  };
}

TEST(EntryForms, ARecordSavedAfterTheLogWasReplacedGoesToTheNewLog) {
  // The form was open while log.dat was replaced: the record goes to the log there at
  // the moment of saving, and (Update Log File) leaves temp.dat; none is lost.
  core::LogRecord extra = fixtureLog()[0];
  extra.call = "K9ZZ";
  const std::string extraText = logbook::recordText(extra);
  {
    PendingStation t;
    t.type("20m\rjim\r579\rboston\rma\r\r");
    t.pause(std::chrono::seconds(5));
    t.type("0");
    replaceLogAt(t, std::chrono::seconds(3), extraText);
    EXPECT_FALSE(t.run(logbook::updateLogFile));  // ends at the second form
    EXPECT_EQ((std::vector<std::string>{"K9ZZ", "K1AA"}), t.added());
    EXPECT_EQ((std::vector<std::string>{"K2BB", "K3CC", "K4DD"}), t.pending());
  }
  {
    TestStation t;
    writeLog(fixtureLog());
    t.type("y\r");
    t.type("jun 15\r12:00\r20m\rcw\rw1aw\r\r599\rnewington\rct\r\r");
    t.pause(std::chrono::seconds(5));
    t.type("0");
    t.type("n\r");
    replaceLogAt(t, std::chrono::seconds(3), extraText);
    EXPECT_TRUE(t.run(logbook::addEntry));
    const auto log = readLog();
    ASSERT_EQ(fixtureLog().size() + 2, log.size());
    EXPECT_EQ("K9ZZ", log[log.size() - 2].call);
    EXPECT_EQ("W1AW", log.back().call);
  }
}

TEST(UpdateLogFile, EndedHalfWayOffersOnlyTheRestNextTime) {
  PendingStation t;
  t.type(kSaveOne);
  t.type(kSaveOne);
  EXPECT_FALSE(t.run(logbook::updateLogFile));  // ends at the third form
  EXPECT_EQ((std::vector<std::string>{"K1AA", "K2BB"}), t.added());
  EXPECT_EQ((std::vector<std::string>{"K3CC", "K4DD"}), t.pending());

  t.fromNow();
  t.type(kSaveOne);
  t.type("40m\r\r\r\r\r\rq");  // the last one dropped
  EXPECT_TRUE(t.run(logbook::updateLogFile));
  EXPECT_EQ((std::vector<std::string>{"K1AA", "K2BB", "K3CC"}), t.added());
  EXPECT_FALSE(core::fileExists("temp.dat"));
}

TEST(UpdateLogFile, AFailingCallNeverLeavesARecordInBothFiles) {
  // Each pass fails one more call of an update that saves all four: every pending QSO is
  // then in exactly one of the two files, and each file reads whole.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    PendingStation t;
    for (int i = 0; i < 4; ++i) t.type(kSaveOne);
    FaultyFileIo io;
    io.failCall = n;
    bool faulted = false;
    {
      core::ScopedFileIo use(io);
      try {
        EXPECT_TRUE(t.run(logbook::updateLogFile));
      } catch (const core::Fault& f) {
        faulted = true;
        EXPECT_EQ(std::string(core::kCannotWrite), f.fault());
      }
    }
    std::vector<std::string> all = t.added();
    const auto pending = t.pending();
    all.insert(all.end(), pending.begin(), pending.end());
    EXPECT_EQ(kPendingCalls, all);
    if (!faulted) {
      EXPECT_TRUE(pending.empty());
      break;
    }
  }
}

// temp.dat made a symlink to a pending file kept in another directory.
void linkPending() {
  std::filesystem::create_directory("shared");
  std::filesystem::rename("temp.dat", "shared/pending.dat");
  std::filesystem::create_symlink("shared/pending.dat", "temp.dat");
}

TEST(LogQso, ANewTempDatIsAsPrivateAsTheLog) {
  // temp.dat holds contacts of the log: a private log gives a private temp.dat.
  TestStation t;
  writeLog(fixtureLog());
  ASSERT_EQ(0, ::chmod("log.dat", 0600));
  t.st.state.contact.workedCall = "K1AA ";
  logbook::logQso(t.st);
  struct stat st {};
  ASSERT_EQ(0, ::stat("temp.dat", &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
}

TEST(UpdateLogFile, ALinkedTempDatStaysALinkWhenItsLastQsoLeaves) {
  PendingStation t;
  linkPending();
  for (int i = 0; i < 4; ++i) t.type(kSaveOne);
  EXPECT_TRUE(t.run(logbook::updateLogFile));
  EXPECT_EQ(kPendingCalls, t.added());
  EXPECT_TRUE(std::filesystem::is_symlink("temp.dat"));
  EXPECT_EQ("", readFile("shared/pending.dat"));
  // Emptied, it has nothing to update, and a new QSO goes where the link points.
  t.fromNow();
  EXPECT_FALSE(t.run(logbook::updateLogFile));  // waiting for a key under the message
  EXPECT_EQ(std::string(24, ' ') + "There are no entries to update!", t.trimmedRow(1));
  logbook::logQso(t.st);
  EXPECT_TRUE(std::filesystem::is_symlink("temp.dat"));
  EXPECT_EQ(1u, readLog("shared/pending.dat").size());
}

TEST(UpdateLogFile, KilledAnywhereThenStartedAgainLeavesEachRecordInOneFile) {
  // The program stopped before any changing call, or inside the writes (every 23rd
  // byte); then what the next start does first. Every pending QSO is then in exactly one
  // of the two files and log.dat reads whole; a linked temp.dat stays a link.
  for (bool linked : {false, true})
    for (bool byBytes : {false, true}) {
      for (int n = 1;; n += byBytes ? 23 : 1) {
        SCOPED_TRACE(std::string(linked ? "linked, " : "") + (byBytes ? "stopped after byte " : "stopped at call ") +
                     std::to_string(n));
        PendingStation t;
        if (linked) linkPending();
        for (int i = 0; i < 4; ++i) t.type(kSaveOne);
        FaultyFileIo io;
        if (byBytes) io.killAfterBytes = n;
        else io.killAtCall = n;
        bool killed = false;
        {
          core::ScopedFileIo use(io);
          try {
            EXPECT_TRUE(t.run(logbook::updateLogFile));
          } catch (const FaultyFileIo::Killed&) {
            killed = true;
          }
        }
        logbook::finishInterruptedMove();
        EXPECT_FALSE(core::fileExists(logbook::kMoveNote));
        EXPECT_EQ(linked, std::filesystem::is_symlink("temp.dat"));
        std::vector<std::string> all = t.added();
        const auto pending = t.pending();
        all.insert(all.end(), pending.begin(), pending.end());
        EXPECT_EQ(kPendingCalls, all);
        if (!killed) break;
      }
    }
}

TEST(UpdateLogFile, FullDiskReportsAndChangesNothing) {
  // Room for the log append or not: temp.dat cannot be rewritten, so the record leaves
  // log.dat again and the fault names the file.
  const long long saved =
      static_cast<long long>(logbook::recordText({"06-15-26", "12:34", "20M", "CW", "K1AA", "JIM", "579", "BOSTON",
                                                  "MA", "", "NO", "NO", "NO", "----"})
                                 .size());
  for (long long space : {0LL, saved / 2, saved, saved + 100}) {
    SCOPED_TRACE(space);
    PendingStation t;
    const std::string log = readFile("log.dat");
    const std::string pending = readFile("temp.dat");
    t.type(kSaveOne);
    FaultyFileIo io;
    io.spaceLeft = space;
    core::ScopedFileIo use(io);
    try {
      t.run(logbook::updateLogFile);
      ADD_FAILURE() << "no fault";
    } catch (const core::Fault& f) {
      EXPECT_EQ("No space left on device", f.reason());
    }
    EXPECT_EQ(log, readFile("log.dat"));
    EXPECT_EQ(pending, readFile("temp.dat"));
  }
}

TEST(LogQso, FullDiskReportsAndLeavesTempDatWhole) {
  PendingStation t;
  const std::string pending = readFile("temp.dat");
  FaultyFileIo io;
  io.spaceLeft = 50;
  core::ScopedFileIo use(io);
  t.st.state.contact.workedCall = "K5EE ";
  try {
    logbook::logQso(t.st);
    ADD_FAILURE() << "no fault";
  } catch (const core::Fault& f) {
    EXPECT_STREQ("Cannot write file: temp.dat: No space left on device", f.what());
  }
  EXPECT_EQ(pending, readFile("temp.dat"));
}

TEST(UpdateLogFile, CutPendingFileKeepsItsTailAside) {
  PendingStation t;
  const std::string tail = "06-16-26\r\n13:00\r\n?\r\n";
  writeFile("temp.dat", readFile("temp.dat") + tail);
  EXPECT_FALSE(t.run(logbook::updateLogFile));
  EXPECT_NE(std::string::npos,
            t.row(1).find("temp.dat ends inside a record: its last 3 lines are kept in temp.dat.partial"));
  EXPECT_EQ(tail, readFile("temp.dat.partial"));
  EXPECT_EQ(kPendingCalls, t.pending());  // the whole records stay pending

  t.fromNow();
  t.press("x");
  for (int i = 0; i < 4; ++i) t.type(kSaveOne);
  EXPECT_TRUE(t.run(logbook::updateLogFile));
  EXPECT_EQ(kPendingCalls, t.added());
  EXPECT_FALSE(core::fileExists("temp.dat"));
  EXPECT_EQ(tail, readFile("temp.dat.partial"));
}

}  // namespace
}  // namespace velkar::testing
