// The velkar-log command line: usage errors, exit status and the commands end to end
// in a station directory.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "logbook/log_file.h"
#include "support/station_fixture.h"

namespace velkar::adif {
namespace {

using testing::readFile;
using testing::writeFile;

using ToolRun = testing::CommandRun;

// Runs the built velkar-log as a separate process and judges it by its exit status, its output and
// the files it leaves. The fixture gives each test a fresh station directory; a test writes
// log.dat and perhaps cw.dat there, calls velkarLog with an argument string, then reads the
// results back. The statuses are kept apart throughout: 0 for success, 1 for a command that failed
// on its files, 2 for a command line that makes no sense.
ToolRun velkarLog(const std::string& args) {
  return testing::runCommand(std::string(VELKAR_BINARY_DIR) + "/velkar-log " + args);
}

// A log of one contact with W1AW.
std::string oneContactLog() {
  core::LogRecord r;
  // Fills all the lines first, so that the ones not set below, the name and the separator among
  // them, are not empty.
  for (std::string* line : r.lines()) *line = "NO";
  r.date = "03-15-24";
  r.time = "14:30";
  r.band = "20M";
  r.call = "W1AW";
  return logbook::recordText(r);
}

// GoogleTest builds a new fixture object for each test, so the directory member lives exactly as
// long as one test. A skip raised in SetUp keeps the test body from running when the program has
// not been built.
class VelkarLog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(VELKAR_BINARY_DIR) + "/velkar-log"))
      GTEST_SKIP() << "velkar-log not built";
  }
  testing::TempStationDir dir;
};

TEST_F(VelkarLog, BadUsageIsStatusTwo) {
  struct Case {
    const char* args;
    const char* says;
  };
  // Options are checked against the command as well as by name: --out and --salvage are both
  // known, yet each is refused with a command it does not belong to. The last case ends the line
  // right after an option that needs a value.
  const Case cases[] = {
      {"", "no command given"},
      {"frobnicate", "unknown command 'frobnicate'"},
      {"export --bogus", "unknown option '--bogus'"},
      {"import", "import needs one ADIF file"},
      {"import a.adi b.adi", "import needs one ADIF file"},
      {"check --out x.adi", "--out belongs to export"},
      {"export --salvage", "--salvage belongs to check"},
      {"export --dir", "--dir needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = velkarLog(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.out.find(c.says)) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("--help")) << r.out;
  }
  const ToolRun help = velkarLog("--help");
  EXPECT_EQ(0, help.status);
  // A find result of 0 means that the output begins with the usage line.
  EXPECT_EQ(0u, help.out.find("Usage: velkar-log"));
}

TEST_F(VelkarLog, CommandsInAStationDirectory) {
  std::filesystem::create_directory("st");
  std::filesystem::create_directory("other");
  writeFile("st/log.dat", oneContactLog());
  writeFile("other/log.dat", "");

  EXPECT_EQ(0, velkarLog("check --dir st").status);
  // --dir is accepted before the command, after it, and as --dir=other. It moves only the log:
  // out.adi is written to and read from the working directory.
  const ToolRun ex = velkarLog("--dir st export --out out.adi");
  EXPECT_EQ(0, ex.status) << ex.out;
  EXPECT_NE(std::string::npos, readFile("out.adi").find("<CALL:4>W1AW"));
  const ToolRun im = velkarLog("import out.adi --dir=other");
  EXPECT_EQ(0, im.status) << im.out;
  EXPECT_NE(std::string::npos, im.out.find("imported 1 of 1 record into other/log.dat")) << im.out;

  // A log cut inside a record: check fails, export refuses, salvage repairs it.
  writeFile("st/log.dat", readFile("st/log.dat") + "03-16-24\r\n");
  const ToolRun bad = velkarLog("check --dir st");
  EXPECT_EQ(1, bad.status);
  EXPECT_NE(std::string::npos, bad.out.find("st/log.dat: record 2 (from line 15): the file ends inside it")) << bad.out;
  EXPECT_EQ(1, velkarLog("export --dir st").status);
  const ToolRun fixed = velkarLog("check --salvage --dir st");
  EXPECT_EQ(0, fixed.status) << fixed.out;
  // Salvage moves the incomplete tail to log.dat.partial byte for byte instead of discarding it.
  EXPECT_EQ("03-16-24\r\n", readFile("st/log.dat.partial"));
  // A missing input file is a failed command, status 1, not bad usage.
  EXPECT_EQ(1, velkarLog("import missing.adi").status);
}

TEST_F(VelkarLog, ExportCarriesTheStationsOwnCallWhenCwDatHasOne) {
  writeFile("log.dat", oneContactLog());
  // The call is stored in lower case with a trailing blank, and the tags must show it trimmed and
  // in capitals, with a length of 6. The string has to outlive the table below, which keeps only a
  // pointer to its text.
  const std::string withCall = "888\r\n\"dl1abc \"\r\n14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n5882\r\n";
  struct Case {
    const char* name;
    const char* cwDat;
    bool tagged;
    const char* warning;
  };
  const Case cases[] = {
      {"own call set", withCall.c_str(), true, nullptr},
      {"no own call", testing::kDefaultConfig, false, nullptr},
      {"cw.dat cut short", "888\r\n\"DL1ABC \"\r\n14\r\n", false, "Input past end of file: cw.dat"},
      {"no cw.dat", nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case needs cw.dat absent, and the case before it leaves one behind.
    std::filesystem::remove("cw.dat");
    if (c.cwDat) writeFile("cw.dat", c.cwDat);
    const ToolRun ex = velkarLog("export --out out.adi");
    // A damaged cw.dat costs only the station's own tags: the contacts are still exported with
    // status 0, along with a warning.
    EXPECT_EQ(0, ex.status) << ex.out;
    const std::string adi = readFile("out.adi");
    EXPECT_NE(std::string::npos, adi.find("<CALL:4>W1AW"));
    // The first search fixes the place of the tags, directly before the end of the record; the
    // next makes sure that an untagged export has no such field anywhere.
    EXPECT_EQ(c.tagged, adi.find("<STATION_CALLSIGN:6>DL1ABC <OPERATOR:6>DL1ABC <EOR>") != std::string::npos) << adi;
    EXPECT_EQ(c.tagged, adi.find("STATION_CALLSIGN") != std::string::npos);
    if (c.warning) {
      EXPECT_NE(std::string::npos, ex.out.find(c.warning)) << ex.out;
    }
  }
  // EMPTY is what the Mycall editor stores for a cleared call.
  writeFile("cw.dat", "888\r\n\"EMPTY \"\r\n14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n5882\r\n");
  EXPECT_EQ(0, velkarLog("export --out out.adi").status);
  EXPECT_EQ(std::string::npos, readFile("out.adi").find("STATION_CALLSIGN"));
}

TEST_F(VelkarLog, ALogThatIsNotARegularFileIsRefusedByName) {
  // An endless device behind the link: every command must refuse it, not read for ever
  // (the timeout only stops a command that would).
  ASSERT_EQ(0, ::symlink("/dev/urandom", "log.dat"));
  // The ADIF file is complete, so an import can fail only because of log.dat.
  writeFile("in.adi", "<CALL:4>W1AW<QSO_DATE:8>20240315<TIME_ON:4>1430<BAND:3>20M<MODE:2>CW<EOR>\n");
  for (const char* args : {"check", "check --salvage", "export --out out.adi", "import in.adi"}) {
    SCOPED_TRACE(args);
    const ToolRun r = testing::runCommand("timeout 60 " + std::string(VELKAR_BINARY_DIR) + "/velkar-log " + args);
    // timeout exits with 124 when it has to stop a command, so a hang cannot pass for a refusal.
    EXPECT_EQ(1, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("log.dat: not a regular file")) << r.out;
  }
}

}  // namespace
}  // namespace velkar::adif
