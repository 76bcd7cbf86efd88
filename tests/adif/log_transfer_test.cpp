// Export and import against real station directories: the round trip, files written
// the way other logging programs write them, duplicates, and logs that must not be
// appended to.
#include "adif/log_transfer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/fault.h"
#include "core/item_reader.h"
#include "core/program_state.h"
#include "logbook/call_lookup.h"
#include "logbook/log_file.h"
#include "support/faulty_file_io.h"
#include "support/station_fixture.h"

namespace velkar::adif {
namespace {

using testing::readFile;
using testing::writeFile;

// Starts from the source tree, because the tests use relative names for the station files in their
// temporary directory.
std::string fixture(const char* name) { return std::string(VELKAR_SOURCE_DIR) + "/tests/adif/fixtures/" + name; }

// Goes through logbook::readRecord, so the tests see the log as records and not as raw text.
std::vector<core::LogRecord> readLog(const std::string& path) {
  core::ItemReader in(path);
  std::vector<core::LogRecord> out;
  while (!in.atEnd()) {
    out.emplace_back();
    logbook::readRecord(in, out.back());
  }
  return out;
}

// Empty lines keep their place: an empty separator line at the end shows as a trailing "|". Only
// an empty first line would get no bar, and the first line is the date.
std::string joined(const core::LogRecord& r) {
  std::string s;
  for (const std::string* line : r.lines()) s += (s.empty() ? "" : "|") + *line;
  return s;
}

// Values go in by position in the order of lines(), from the date to the separator line, 14 in a
// full record. A shorter list leaves the rest empty; values beyond the last line are ignored.
core::LogRecord record(std::initializer_list<const char*> lines) {
  core::LogRecord r;
  auto it = lines.begin();
  for (std::string* line : r.lines()) *line = it == lines.end() ? "" : *it++;
  return r;
}

void writeLog(const std::string& path, const std::vector<core::LogRecord>& records) {
  std::string text;
  for (const auto& r : records) text += logbook::recordText(r);
  writeFile(path, text);
}

TEST(LogTransfer, RoundTripGivesBackTheSameRecords) {
  // A log as the station writes it, with the awkward cases: DX, Hawaii, a submode, "?"
  // fields of a pending-style record, empty fields, ADIF's own brackets in the notes.
  testing::TempStationDir dir;
  // The notes "<EOR> <CALL:4>FAKE" come back whole only if the reader goes by the byte count and
  // does not look for tags inside a value. The dates in 99 and 00 check that the two-digit year
  // survives QSO_DATE on both sides of the century.
  const std::vector<core::LogRecord> log = {
      record({"03-15-24", "14:30", "20M", "CW", "W1AW", "JOE", "599", "NEWINGTON", "CT", "NICE QSO", "NO", "YES", "NO",
              "*****"}),
      record({"12-31-99", "23:59", "40M", "CW", "KH6XYZ", "AL", "579", "HILO", "HW", "<EOR> <CALL:4>FAKE", "YES", "YES",
              "YES", "*****"}),
      record({"01-01-00", "00:00", "70CM", "USB", "DL1ABC", "HANS", "59", "BERLIN", "GERMANY", "", "NO", "NO", "YES",
              "*****"}),
      record({"06-01-24", "09:05", "?", "CW", "N0CALL", "?", "?", "?", "?", "?", "NO", "NO", "NO", "*****"}),
      record(
          {"06-02-24", "10:00", "2M", "FM", "K1ABC", "", "", "", "", "A \"QUOTE\" INSIDE", "NO", "NO", "NO", "*****"}),
  };
  // Two directories, because importing into the log the file came from would find only duplicates.
  // The empty b/log.dat has to exist: import does not create a log.
  std::filesystem::create_directory("a");
  std::filesystem::create_directory("b");
  writeLog("a/log.dat", log);
  writeFile("b/log.dat", "");

  const ExportResult ex = exportLog("a/log.dat", "20240601 120000");
  EXPECT_EQ(5, ex.records);
  EXPECT_EQ(std::vector<std::string>{}, ex.problems);
  writeFile("a/log.adi", ex.text);
  const ImportResult im = importAdif("a/log.adi", "b/log.dat");
  EXPECT_EQ(5, im.imported);
  // Zero means that import knows a place for each field export writes; a field added to the export
  // alone would fail here.
  EXPECT_EQ(0, im.fieldsDropped);

  const auto back = readLog("b/log.dat");
  ASSERT_EQ(log.size(), back.size());
  for (size_t i = 0; i < log.size(); ++i) {
    core::LogRecord expected = log[i];
    expected.separatorLine = "";  // not carried: an empty log gives its records an empty one
    EXPECT_EQ(joined(expected), joined(back[i]));
  }
}

TEST(LogTransfer, ExportHeaderAndProblems) {
  testing::TempStationDir dir;
  // Month 13 makes the date unreadable. The record is still exported, with a problem line in place
  // of its QSO_DATE.
  writeLog("log.dat", {record({"13-45-24", "14:30", "20M", "CW", "W1AW", "", "", "", "", "", "NO", "NO", "NO", ""})});
  const ExportResult ex = exportLog("log.dat", "20240601 120000");
  // A first character '<' would tell a reader that the file has no header, and the header fields
  // would be taken for part of a record.
  EXPECT_NE(ex.text.front(), '<');  // a header is there
  // PROGRAMVERSION is matched without its length or value, so a new version does not break the
  // test. The length 15 of the timestamp is 8 for the date, 1 for the space and 6 for the time.
  for (const char* field : {"<ADIF_VER:5>3.1.4", "<PROGRAMID:6>velkar",
                            "<PROGRAMVERSION:", "<CREATED_TIMESTAMP:15>20240601 120000", "<EOH>"})
    EXPECT_NE(std::string::npos, ex.text.find(field)) << field;
  EXPECT_EQ(std::string::npos, ex.text.find("QSO_DATE"));
  EXPECT_EQ(std::vector<std::string>{"record 1: date \"13-45-24\" cannot be read; QSO_DATE left out"}, ex.problems);
}

TEST(LogTransfer, ImportsWhatOtherLoggersWrite) {
  testing::TempStationDir dir;
  writeFile("log.dat", "");
  const ImportResult r = importAdif(fixture("logger_with_header.adi"), "log.dat");
  // The counts add up: 3 imported, 1 duplicate and 1 without a call make the 5 records read.
  EXPECT_EQ(5, r.records);
  EXPECT_EQ(3, r.imported);
  EXPECT_EQ(1, r.duplicates);  // the same contact again, written without seconds
  EXPECT_EQ(1, r.withoutCall);
  EXPECT_EQ(6, r.fieldsDropped);
  EXPECT_EQ((std::map<std::string, long>{
                {"CQZ", 1}, {"FREQ", 1}, {"GRIDSQUARE", 1}, {"RST_RCVD", 1}, {"STATE", 1}, {"TX_PWR", 1}}),
            r.droppedByName);
  const auto log = readLog("log.dat");
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ("07-04-23|23:59|40M|USB|K1ABC|MARY|59|BOSTON; MASS.|MA|FIRST LINE SECOND LINE|NO|YES|YES|", joined(log[0]));
  EXPECT_EQ("11-12-23|03:05|20M|CW|KH6XYZ|JOS\xC3\xA9|579|?|HW|TNX <FB> SIGS & \"73\"|NO|NO|NO|", joined(log[1]));
  EXPECT_EQ("01-01-24|12:00|20M|CW|JA1AA|?|599|?|JAPAN|?|NO|NO|NO|", joined(log[2]));

  // A file without a header, LF line ends, its last record cut before <EOR>.
  const ImportResult n = importAdif(fixture("no_header.adi"), "log.dat");
  EXPECT_EQ(3, n.imported);
  ASSERT_FALSE(n.problems.empty());
  EXPECT_EQ("record 3 (line 14): the file ends before its <EOR>; read as far as it goes", n.problems.back());
  // Imports append in file order, so the records of the second file are at 3 to 5, behind the
  // three of the first.
  const auto all = readLog("log.dat");
  ASSERT_EQ(6u, all.size());
  EXPECT_EQ("03-15-24|14:30|20M|CW|W1AW|?|?|?|?|?|NO|NO|NO|", joined(all[3]));
  EXPECT_EQ("03-16-24|00:00|80M|CW|N0CALL|?|?|?|?|?|YES|NO|NO|", joined(all[4]));
  EXPECT_EQ("03-17-24|?|15M|?|VE3XYZ|?|?|?|?|?|NO|NO|NO|", joined(all[5]));

  // The same files again: every contact is in the log now.
  EXPECT_EQ(0, importAdif(fixture("logger_with_header.adi"), "log.dat").imported);
  // One of these contacts was logged with "?" for its time, so the duplicate test has to match an
  // unknown time with itself; otherwise each import would add it again.
  EXPECT_EQ(0, importAdif(fixture("no_header.adi"), "log.dat").imported);
  EXPECT_EQ(6u, readLog("log.dat").size());
}

TEST(LogTransfer, ImportJoinsTheLogAsTheStationWould) {
  // The log's last line has no line end, its last record a separator line of its own,
  // and one contact is logged in a form the operator typed.
  testing::TempStationDir dir;
  std::string text = logbook::recordText(record(
      {"3/15/2024", "1430", "14.025", "CW", "W1AW", "JOE", "599", "NEWINGTON", "CT", "", "NO", "NO", "NO", "-----"}));
  // Cuts the final CR LF, so the log ends right after "-----". An import that simply appended
  // would glue its first date onto that separator line.
  text.resize(text.size() - 2);
  writeFile("log.dat", text);
  // The first contact is the logged one in another form: 3/15/2024 is 20240315 and 14.025 lies in
  // the 20m band. Comparing the texts as typed would miss it and import it twice.
  writeFile("in.adi",
            "<CALL:4>W1AW <QSO_DATE:8>20240315 <TIME_ON:4>1430 <BAND:3>20m <EOR>\n"
            "<CALL:4>K1AB <QSO_DATE:8>20240316 <TIME_ON:4>1000 <BAND:3>20m <EOR>\n");
  const ImportResult r = importAdif("in.adi", "log.dat");
  EXPECT_EQ(1, r.duplicates);
  EXPECT_EQ(1, r.imported);
  core::ProgramState state;
  logbook::buildCallLookup(state, "log.dat");
  // The station's own scan must count two records; a lost line end would shift every line after
  // it.
  EXPECT_EQ(2, state.tables.logRecordCount);
  const auto log = readLog("log.dat");
  EXPECT_EQ("-----", log[0].separatorLine);
  // What the file does not give becomes "?", the three flags become NO, and the separator line is
  // taken over from the log.
  EXPECT_EQ("03-16-24|10:00|20M|?|K1AB|?|?|?|?|?|NO|NO|NO|-----", joined(log[1]));
}

TEST(LogTransfer, NothingIsWrittenToALogThatCannotBeRead) {
  testing::TempStationDir dir;
  writeFile("in.adi", "<CALL:4>K1AB <EOR>\n");
  struct Case {
    const char* name;
    const char* log;
    const char* fault;
  };
  // A null log means that there is no log.dat at all, which is a different fault from one cut off
  // after three lines.
  const Case cases[] = {
      {"no log", nullptr, core::kFileNotFound},
      {"a log that ends inside a record", "03-15-24\r\n14:30\r\n20M\r\n", core::kInputPastEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file left by the previous case, so that a null log really means none.
    std::filesystem::remove("log.dat");
    if (c.log) writeFile("log.dat", c.log);
    // A try block and not EXPECT_THROW, because the kind of fault is checked too. ADD_FAILURE does
    // not leave the test, so the content check below still runs if the import went through.
    try {
      importAdif("in.adi", "log.dat");
      ADD_FAILURE() << "imported";
    } catch (const core::Fault& f) {
      EXPECT_EQ(c.fault, f.fault());
    }
    EXPECT_EQ(c.log ? c.log : "", readFile("log.dat"));
    // Export has to refuse the same logs and not write out the part it could read.
    EXPECT_THROW(exportLog("log.dat", "20240601 120000"), core::Fault);
  }
}

TEST(LogTransfer, ImportRefusesAFileWithoutAdif) {
  testing::TempStationDir dir;
  writeFile("log.dat", "");
  writeFile("notes.txt", "just some text, no tags\n");
  try {
    importAdif("notes.txt", "log.dat");
    FAIL();
  } catch (const core::Fault& f) {
    // The fault must say that the file holds no ADIF; an import that merely found nothing to add
    // would hide a wrong file name.
    EXPECT_EQ(std::string(kNoAdifData), f.fault());
  }
  EXPECT_THROW(importAdif("missing.adi", "log.dat"), core::Fault);
  // Covers both refused imports above: neither has put a byte into the log.
  EXPECT_EQ("", readFile("log.dat"));
}

TEST(LogTransfer, ImportStoppedAnywhereLeavesTheOldLogOrTheNew) {
  // Stopped before any call or after any byte (in steps), failed at any call or by a
  // full disk: log.dat is the old log or the whole new one, never a log cut short.
  testing::TempStationDir dir;
  std::string adi;
  // The calls run from K1A10 to K1A49, five characters each as <CALL:5> says, and all differ, so
  // none is skipped as a duplicate.
  for (int i = 0; i < 40; ++i)
    adi += "<CALL:5>K1A" + std::to_string(10 + i) + " <QSO_DATE:8>20240316 <TIME_ON:4>1000 <BAND:3>20m <EOR>\n";
  writeFile("in.adi", adi);
  const std::string oldLog = logbook::recordText(
      record({"03-15-24", "14:30", "20M", "CW", "W1AW", "JOE", "599", "NEWINGTON", "CT", "", "NO", "NO", "NO", "--"}));
  writeFile("log.dat", oldLog);
  // One undisturbed import supplies the reference for the new log. It must differ from the old
  // one, or the comparison in the loop could not tell the two states apart.
  importAdif("in.adi", "log.dat");
  const std::string newLog = readFile("log.dat");
  ASSERT_NE(oldLog, newLog);

  enum Kind { StopAtCall, StopAfterBytes, FailCall, DiskFull };
  for (Kind kind : {StopAtCall, StopAfterBytes, FailCall, DiskFull}) {
    // There is no upper limit: each kind ends when n lies beyond the calls or bytes an import
    // needs and it goes through. Byte limits move in steps of 97 (1, 98, 195) to keep the number
    // of runs down, calls one by one.
    for (int n = 1;; n += kind == StopAfterBytes || kind == DiskFull ? 97 : 1) {
      SCOPED_TRACE(std::to_string(kind) + " at " + std::to_string(n));
      // Only log.dat is put back between rounds. A log.dat.new left by a stopped import may still
      // be there, and the next import has to cope with it.
      writeFile("log.dat", oldLog);
      testing::FaultyFileIo io;
      if (kind == StopAtCall) io.killAtCall = n;
      if (kind == StopAfterBytes) io.killAfterBytes = n;
      if (kind == FailCall) io.failCall = n;
      if (kind == DiskFull) io.spaceLeft = n;
      bool done = false;
      {
        // The faulty layer is in force only within this block, so that the log is read back below
        // without injected errors.
        core::ScopedFileIo use(io);
        try {
          importAdif("in.adi", "log.dat");
          // Reached only when importAdif returned normally; a kill or a fault leaves done false
          // and the loop tries a larger n.
          done = true;
        } catch (const testing::FaultyFileIo::Killed&) {
        } catch (const core::Fault& f) {
          // Failed calls and a full disk must both surface as the fault for writing, not as some
          // other one.
          EXPECT_EQ(std::string(core::kCannotWrite), f.fault());
        }
      }
      const std::string log = readFile("log.dat");
      // Holds after every round, stopped or not. The size in the message shows how far a broken
      // log got.
      EXPECT_TRUE(log == oldLog || log == newLog) << log.size() << " bytes";
      if (done) {
        // An import that reports success must have the whole new log in place and its temporary
        // file gone; the old log is not enough here.
        EXPECT_EQ(newLog, log);
        EXPECT_FALSE(std::filesystem::exists("log.dat.new"));
        break;
      }
    }
  }
}

}  // namespace
}  // namespace velkar::adif
