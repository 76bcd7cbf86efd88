// The log check and the salvage of a log cut off inside its last record: cut at every
// line of that record, the whole records stay, the station reads the log again, and
// nothing is lost.
#include "logbook/log_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "core/fault.h"
#include "core/item_reader.h"
#include "core/program_state.h"
#include "core/text_file.h"
#include "logbook/call_lookup.h"
#include "logbook/log_file.h"
#include "support/faulty_file_io.h"
#include "support/station_fixture.h"

namespace velkar::logbook {
namespace {

using testing::readFile;
using testing::writeFile;

core::LogRecord numbered(int i) {
  core::LogRecord r;
  r.date = "03-15-24";
  r.time = "14:" + std::to_string(10 + i);
  r.band = "20M";
  r.mode = "CW";
  r.call = "W" + std::to_string(i) + "AW";
  r.name = i == 2 ? "?" : "JOE";
  r.report = "599";
  r.town = "TOWN";
  r.state = "CT";
  r.notes = i == 2 ? "?" : "";
  r.twoWayQrp = r.qslSent = r.qslReceived = "NO";
  r.separatorLine = "*****";
  return r;
}

std::string logText(int records, const char* lineEnd = "\r\n") {
  std::string text;
  for (int i = 1; i <= records; ++i) {
    std::string r = logbook::recordText(numbered(i));
    if (std::string(lineEnd) != "\r\n") {
      std::string lf;
      for (char c : r)
        if (c != '\r') lf += c;
      r = lf;
    }
    text += r;
  }
  return text;
}

TEST(LogCheck, ASoundStation) {
  testing::TempStationDir dir;
  writeFile("log.dat", logText(3));
  writeFile("temp.dat", logbook::recordText(numbered(2)) + logbook::recordText(numbered(4)));
  const CheckReport report = checkStation(".");
  EXPECT_TRUE(report.sound());
  EXPECT_EQ(3, report.log.records);
  EXPECT_EQ(2, report.log.questionFields);
  EXPECT_EQ(1, report.log.questionRecords);
  EXPECT_EQ(2, report.pending.records);
  EXPECT_FALSE(report.old.present);
  const std::vector<std::string> expected = {"log.dat: 3 records, 2 fields holding \"?\" in 1 record",
                                             "temp.dat: 2 pending QSOs, 2 fields holding \"?\" in 1 record",
                                             "log.old: not there", "The log is sound."};
  EXPECT_EQ(expected, describe(report));
}

TEST(LogCheck, FaultsNameTheRecordAndLine) {
  testing::TempStationDir dir;
  struct Case {
    const char* name;
    std::string log;
    std::string fault;
    long record;
    long line;
  };
  std::string commaNotes = logText(1) + logbook::recordText(numbered(2));
  commaNotes.replace(commaNotes.find("?\r\nNO"), 1, "GOOD, FB");  // notes of record 2, unquoted
  std::string strayQuote = logText(3);
  // The name of record 2 begins with a double quote, its town ends with one.
  const std::string lines = "?\r\n599\r\nTOWN\r\n";
  strayQuote.replace(strayQuote.find(lines), lines.size(), "\"JOE\r\n599\r\nTOWN\"\r\n");
  const Case cases[] = {
      {"a comma puts the lines out of step", commaNotes,
       "twoWayQrp at line 24 holds \"FB\", not YES or NO: the lines are out of step", 2, 15},
      {"a leading double quote swallows lines", strayQuote,
       "a double quote opened at line 20 (name) is closed only at line 22", 2, 15},
      {"the file ends inside a record", logText(2) + "03-15-24\r\n14:30\r\n",
       "the file ends inside it, after 2 of its 14 lines", 3, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("log.dat", c.log);
    const CheckReport report = checkStation(".");
    EXPECT_FALSE(report.sound());
    EXPECT_EQ(c.fault, report.log.fault);
    EXPECT_EQ(c.record, report.log.faultRecord);
    EXPECT_EQ(c.line, report.log.faultLine);
  }
  std::filesystem::remove("log.dat");
  EXPECT_FALSE(checkStation(".").sound());
  EXPECT_THROW(salvageLog("."), core::Fault);
}

TEST(LogCheck, SalvageAtEveryLineOfTheLastRecord) {
  for (const char* lineEnd : {"\r\n", "\n"}) {
    const std::string whole = logText(3, lineEnd);
    const std::string full = logText(4, lineEnd);
    // Every cut inside record 4 before its last line (a last line without its line end
    // is still a whole line): after each line, after a bare CR, one character into a line.
    const size_t lastLine = full.rfind('\n', full.size() - 2) + 1;
    std::set<size_t> cuts;
    for (size_t p = whole.size(); p < lastLine; ++p)
      if (full[p] == '\n' || full[p] == '\r' || full[p - 1] == '\n') cuts.insert(p + 1);
    ASSERT_GE(cuts.size(), 25u);
    for (size_t cut : cuts) {
      SCOPED_TRACE(std::string(lineEnd == std::string("\n") ? "LF" : "CR LF") + ", cut at byte " + std::to_string(cut));
      testing::TempStationDir dir;
      const std::string original = full.substr(0, cut);
      writeFile("log.dat", original);

      const CheckReport before = checkStation(".");
      EXPECT_TRUE(before.log.cutOff);
      EXPECT_EQ(4, before.log.faultRecord);
      EXPECT_EQ(43, before.log.faultLine);

      const SalvageResult s = salvageLog(".");
      ASSERT_EQ(SalvageResult::Outcome::Salvaged, s.outcome) << s.message;
      EXPECT_EQ(3, s.kept);
      EXPECT_EQ(whole, readFile("log.dat"));
      EXPECT_EQ(original, readFile("log.dat.bak"));
      EXPECT_EQ(original.substr(whole.size()), readFile("log.dat.partial"));
      EXPECT_FALSE(core::fileExists("log.dat.new"));

      core::ProgramState state;
      logbook::buildCallLookup(state, "log.dat");
      EXPECT_EQ(3, state.tables.logRecordCount);
      EXPECT_EQ("W3AW", state.tables.CallLookup[2]);
      EXPECT_TRUE(checkStation(".").sound());
      EXPECT_EQ(SalvageResult::Outcome::NothingToDo, salvageLog(".").outcome);
    }
  }
}

TEST(LogCheck, SalvageOfARecordCutInsideItsQuotedNotes) {
  // The station quotes notes that hold a comma; a cut anywhere inside them, right after
  // the opening quote too, is a cut at the end like any other.
  const std::string whole = logText(3);
  core::LogRecord last = numbered(4);
  last.notes = "QSB, GOOD SIG";
  const std::string full = whole + logbook::recordText(last);
  const size_t open = full.find('"', whole.size());
  const size_t close = full.find('"', open + 1);
  for (size_t cut = open + 1; cut <= close; ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    testing::TempStationDir dir;
    writeFile("log.dat", full.substr(0, cut));
    const SalvageResult s = salvageLog(".");
    ASSERT_EQ(SalvageResult::Outcome::Salvaged, s.outcome) << s.message;
    EXPECT_EQ(whole, readFile("log.dat"));
    EXPECT_EQ(full.substr(whole.size(), cut - whole.size()), readFile("log.dat.partial"));
    EXPECT_TRUE(checkStation(".").sound());
  }
}

TEST(LogCheck, SalvageKeepsThePrivacyOfTheLog) {
  // A private log's salvage: the log, its copy and its tail are all private.
  testing::TempStationDir dir;
  writeFile("log.dat", logText(2) + "03-15-24\r\n");
  ASSERT_EQ(0, ::chmod("log.dat", 0600));
  ASSERT_EQ(SalvageResult::Outcome::Salvaged, salvageLog(".").outcome);
  for (const char* name : {"log.dat", "log.dat.bak", "log.dat.partial"}) {
    struct stat st {};
    ASSERT_EQ(0, ::stat(name, &st)) << name;
    EXPECT_EQ(0600u, st.st_mode & 07777) << name;
  }
}

TEST(LogCheck, SalvageKeepsWhatAnEarlierSalvageKept) {
  testing::TempStationDir dir;
  const std::string cut = logText(2) + "03-15-24\r\n";
  writeFile("log.dat", cut);
  writeFile("log.dat.partial", "an earlier tail\r\n");
  const SalvageResult s = salvageLog(".");
  EXPECT_EQ(SalvageResult::Outcome::Refused, s.outcome);
  EXPECT_EQ("log.dat.partial is there already; move it away first", s.message);
  EXPECT_EQ(cut, readFile("log.dat"));
  EXPECT_FALSE(core::fileExists("log.dat.bak"));

  // A log that is nothing but the start of one record salvages to an empty log.
  std::filesystem::remove("log.dat.partial");
  writeFile("log.dat", "03-15-24\r\n14:30");
  EXPECT_EQ(SalvageResult::Outcome::Salvaged, salvageLog(".").outcome);
  EXPECT_EQ("", readFile("log.dat"));
  EXPECT_EQ("03-15-24\r\n14:30", readFile("log.dat.partial"));
}

TEST(LogCheck, SalvageRefusesAStrayQuoteAndNamesItsLine) {
  // A leading double quote in the notes of record 5 of 1,000 swallows the rest of the
  // log: that is no cut-off end, and salvage would set 995 records aside.
  testing::TempStationDir dir;
  std::string text = logText(1000);
  const size_t notes = text.find("\r\n\r\nNO", logText(4).size()) + 2;  // the empty notes of record 5
  text.insert(notes, "\"QSB");
  writeFile("log.dat", text);
  const CheckReport report = checkStation(".");
  EXPECT_EQ("a double quote opened at line 66 (notes) is not closed", report.log.fault);
  EXPECT_EQ(5, report.log.faultRecord);
  EXPECT_EQ(57, report.log.faultLine);
  const SalvageResult s = salvageLog(".");
  EXPECT_EQ(SalvageResult::Outcome::Refused, s.outcome);
  EXPECT_NE(std::string::npos, s.message.find("line 66")) << s.message;
  EXPECT_EQ(text, readFile("log.dat"));
  EXPECT_FALSE(core::fileExists("log.dat.bak"));
  EXPECT_FALSE(core::fileExists("log.dat.partial"));
}

TEST(LogCheck, SalvageStoppedAnywhereCanBeRunAgain) {
  const std::string whole = logText(3);
  const std::string original = whole + "03-15-24\r\n14:30\r\n20M\r\n";
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    testing::TempStationDir dir;
    writeFile("log.dat", original);
    testing::FaultyFileIo io;
    io.killAtCall = n;
    bool killed = false;
    try {
      core::ScopedFileIo use(io);
      salvageLog(".");
    } catch (const testing::FaultyFileIo::Killed&) {
      killed = true;
    }
    const std::string log = readFile("log.dat");
    EXPECT_TRUE(log == original || log == whole);
    const SalvageResult again = salvageLog(".");
    EXPECT_NE(SalvageResult::Outcome::Refused, again.outcome) << again.message;
    EXPECT_EQ(whole, readFile("log.dat"));
    EXPECT_EQ(original, readFile("log.dat.bak"));
    EXPECT_EQ(original.substr(whole.size()), readFile("log.dat.partial"));
    if (!killed) break;
  }
}

TEST(LogCheck, ReaderOffsetsEndEachItem) {
  // The salvage cuts where the reader's offset stands after the last whole record.
  struct Case {
    const char* text;
    std::vector<size_t> ends;
  };
  const Case cases[] = {
      {"A\r\nB\nC", {3, 5, 6}}, {"A,B , C\r\n", {2, 5, 9}}, {"\"A,\r\nB\"  ,X\r\n", {10, 13}},
      {"\"A\"B\r\n", {3, 6}},   {"\r\n\r\n", {2, 4}},       {"\"open", {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<size_t> ends;
    const std::string text = c.text;
    core::ItemReader in(text, "t.dat");
    while (!in.atEnd()) {
      in.readText();
      ends.push_back(static_cast<size_t>(in.offset()));
    }
    EXPECT_EQ(c.ends, ends);
  }
}

}  // namespace
}  // namespace velkar::logbook
