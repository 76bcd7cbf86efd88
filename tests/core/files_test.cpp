// cw.dat and log records: round trips through the station's own writer and reader, and
// the faults that end the program.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/config_file.h"
#include "core/fault.h"
#include "core/item_reader.h"
#include "logbook/call_lookup.h"
#include "logbook/log_file.h"
#include "morse/port_setup.h"
#include "morse/timing.h"
#include "station/startup.h"
#include "support/station_fixture.h"

namespace velkar::core {
namespace {

using testing::readFile;
using testing::writeFile;

// Writes cw.dat and log.dat in a temporary directory and reads them back through the program's own
// code. Neither format names its values: cw.dat is ten items and a log record fourteen lines, so
// writer and reader must agree on the order, and one item too many or too few shifts those behind
// it. The tests therefore compare exact bytes, values read back and full fault texts. The start-up
// tests carry the files on through startUp on simulated ports, where the recorded port writes show
// what was done to the hardware.
TEST(ConfigFile, SaveThenReadGivesTheSameSettings) {
  testing::TempStationDir dir;
  ProgramState a;
  a.settings.portBase = 632;
  a.settings.myCall = "N0CALL ";
  a.settings.speedWpm = 22;
  a.settings.sidetoneOn = true;
  a.settings.sidetoneHz = 650;
  a.settings.customCqText = "CQ TEST, DE N0CALL \\AR";
  a.settings.memory1Text = "";
  a.settings.memory2Text = " ";
  a.settings.weightText = "0.75";
  a.settings.delayCount = 5882;
  saveConfig(a.settings);
  // Text items are quoted, which keeps the comma in the CQ text and the single blank in the second
  // memory; numbers stand bare and the sidetone switch is written as 1.
  EXPECT_EQ(
      "632\r\n\"N0CALL \"\r\n22\r\n1\r\n650\r\n\"CQ TEST, DE N0CALL \\AR\"\r\n\"\"\r\n\" \"\r\n\"0.75\"\r\n5882\r\n",
      readFile("cw.dat"));
  ProgramState b;
  b.settings = readConfig();
  EXPECT_EQ(a.settings.portBase, b.settings.portBase);
  EXPECT_EQ(a.settings.myCall, b.settings.myCall);
  EXPECT_EQ(a.settings.speedWpm, b.settings.speedWpm);
  EXPECT_EQ(a.settings.customCqText, b.settings.customCqText);
  EXPECT_EQ(a.settings.memory1Text, b.settings.memory1Text);
  EXPECT_EQ(a.settings.memory2Text, b.settings.memory2Text);
  EXPECT_EQ(a.settings.weightText, b.settings.weightText);
  // The factor is not stored in the file; readConfig works it out from the weight text.
  EXPECT_DOUBLE_EQ(0.75, b.settings.weightFactor);
  EXPECT_EQ(a.settings.delayCount, b.settings.delayCount);
  EXPECT_FALSE(fileExists("cw.dat.new"));
}

TEST(ConfigFile, DoubleQuoteNeverReachesTheFileUnchanged) {
  testing::TempStationDir dir;
  ProgramState a;
  // A double quote inside a quoted item would end it early, so saving turns it into an apostrophe.
  a.settings.memory1Text = "SAY \"HI\", OM";
  a.settings.memory2Text = "NEXT\rLINE";  // ENTER typed into a memory
  a.settings.weightText = "1.5";
  saveConfig(a.settings);
  ProgramState b;
  b.settings = readConfig();
  EXPECT_EQ("SAY 'HI', OM", b.settings.memory1Text);
  EXPECT_EQ("NEXT\rLINE", b.settings.memory2Text);
  EXPECT_EQ("1.5", b.settings.weightText);  // the items after them still line up
}

TEST(ConfigFile, CallSignGetsItsTrailingBlank) {
  testing::TempStationDir dir;
  struct Case {
    const char* stored;
    const char* inMemory;
  };
  // The blank is added only when it is missing: a call that has one does not get a second, and an
  // empty call becomes a single blank.
  for (const Case& c : {Case{"N0CALL", "N0CALL "}, Case{"N0CALL ", "N0CALL "}, Case{"", " "}}) {
    SCOPED_TRACE(c.stored);
    writeFile("cw.dat", std::string("888\r\n\"") + c.stored +
                            "\"\r\n14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n");
    ProgramState s;
    s.settings = readConfig();
    EXPECT_EQ(c.inMemory, s.settings.myCall);
  }
}

TEST(ConfigFile, Faults) {
  testing::TempStationDir dir;
  struct Case {
    const char* name;
    const char* content;
    const char* report;
  };
  const Case cases[] = {
      {"no file", nullptr, "File not found: cw.dat"},
      {"nine items", "888\r\n\"\"\r\n14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n",
       "Input past end of file: cw.dat: line 10"},
      {"a letter for the speed", "888\r\n\"\"\r\nX\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n",
       "Not a number: cw.dat: line 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deleteFile("cw.dat");
    // A null content leaves the file absent, which is why it is deleted before each case.
    if (c.content) writeFile("cw.dat", c.content);
    ProgramState s;
    try {
      s.settings = readConfig();
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no fault";
    } catch (const Fault& f) {
      EXPECT_STREQ(c.report, f.what());
    }
  }
}

// Filled by position in the order of the record's members: the tenth value is the empty notes and
// the last is the separator line.
core::LogRecord sampleRecord() {
  return {"06-15-26",  "12:34", "20M", "CW", "W1AW", "JOE", "599",
          "NEWINGTON", "CT",    "",    "NO", "YES",  "NO",  "**********"};
}

TEST(LogFile, RecordRoundTripKeepsEveryLine) {
  testing::TempStationDir dir;
  core::LogRecord a = sampleRecord();
  core::LogRecord b = sampleRecord();
  b.call = "DL1ABC";
  b.state = "GERMANY";
  b.notes = "\"QUOTED, WITH COMMA\"";  // typed inside quotes: one field all the same
  // An empty last line is the hardest to keep: if it were skipped, the record would read as cut
  // short.
  b.separatorLine = "";
  {
    TextFileWriter out("log.dat", TextFileWriter::Mode::Write);
    logbook::writeRecord(out, a);
    logbook::writeRecord(out, b);
    // The writer must be closed before the file is read back, so that everything has reached it.
    out.close();
  }
  const std::string text = readFile("log.dat");
  EXPECT_EQ(
      0u,
      text.find("06-15-26\r\n12:34\r\n20M\r\nCW\r\nW1AW\r\nJOE\r\n599\r\nNEWINGTON\r\nCT\r\n\r\nNO\r\nYES\r\nNO\r\n****"
                "******\r\n"));
  // The one-argument constructor takes a path; the two-argument form used elsewhere takes the text
  // itself and a name for messages.
  ItemReader in(std::string("log.dat"));
  core::LogRecord r;
  logbook::readRecord(in, r);
  EXPECT_EQ(a, r);
  // Reads into the same object again, so each line of the first record has to be overwritten, even
  // by an empty one.
  logbook::readRecord(in, r);
  // Both double quotes come back as apostrophes, while the comma stays and does not split the
  // line.
  b.notes = "'QUOTED, WITH COMMA'";
  EXPECT_EQ(b, r);
  EXPECT_TRUE(in.atEnd());
}

TEST(LogFile, LogEndingInsideARecordIsAFault) {
  testing::TempStationDir dir;
  std::string text = logbook::recordText(sampleRecord());
  text += "06-16-26\r\n13:00\r\n";
  writeFile("log.dat", text);
  ProgramState s;
  try {
    logbook::buildCallLookup(s);
    FAIL() << "a cut-off log was read";
  } catch (const Fault& f) {
    EXPECT_STREQ("Input past end of file: log.dat: line 15: the record that starts there is cut off", f.what());
  }
}

TEST(StartUp, CallLookup) {
  testing::TempStationDir dir;
  writeFile("log.dat", "");
  ProgramState s;
  logbook::buildCallLookup(s);
  // The table has 101 entries more than the log has records: 101 for an empty log, 103 for two.
  // The entry after the last call is an asterisk.
  EXPECT_EQ(101u, s.tables.CallLookup.size());
  EXPECT_EQ(0, s.tables.logRecordCount);
  EXPECT_EQ("*", s.tables.CallLookup.front());

  core::LogRecord r = sampleRecord();
  std::string text = logbook::recordText(r);
  r.call = "K1ABC";
  r.separatorLine = "=====";
  text += logbook::recordText(r);
  // Takes off the final CR LF; the record is still complete and must be counted.
  text.resize(text.size() - 2);  // the last line without its line end
  writeFile("log.dat", text);
  // The state was already filled from the empty log, so this also shows that a second build starts
  // over instead of adding to the first.
  logbook::buildCallLookup(s);
  // An assertion, because the lines below index into the table.
  ASSERT_EQ(103u, s.tables.CallLookup.size());
  EXPECT_EQ("W1AW", s.tables.CallLookup[0]);
  EXPECT_EQ("K1ABC", s.tables.CallLookup[1]);
  EXPECT_EQ("*", s.tables.CallLookup[2]);
  EXPECT_EQ(2, s.tables.logRecordCount);
  EXPECT_EQ("=====", s.logbook.separatorLine);  // new records take the last record's separator line
}

TEST(StartUp, ControlReadingGivesTheReceiveLineValues) {
  for (bool lineActive : {false, true}) {
    SCOPED_TRACE(lineActive ? "reading 0xE1" : "reading 0xE0");
    testing::TestStation t;
    // Sets what the receive line shows when the port is read; the values checked below must come
    // out the same for either state.
    t.ports.simulated(0x378)->rxLine = [lineActive] { return lineActive; };
    morse::preparePort(t.st);
    // Whichever reading was taken, one value is that reading with bit 0 clear and the other with
    // it set: 0xE0 and 0xE1.
    EXPECT_EQ(0xE0, t.st.state.port.controlBit0Clear);
    EXPECT_EQ(0xE1, t.st.state.port.controlBit0Set);
    // 890 is 0x37A, the base 0x378 plus 2. The trace below shows the data register set to zero
    // before it.
    EXPECT_EQ(890, t.st.state.port.controlPort);
    EXPECT_EQ((std::vector<std::string>{"out 378 00", "out 37A 00"}), t.traceTexts());
  }
}

TEST(StartUp, FromTheFilesToTheMenu) {
  testing::TestStation t;
  writeFile("cw.dat", "956\r\n\"N0CALL\"\r\n20\r\n1\r\n700\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1.25\"\r\n6001\r\n");
  writeFile("log.dat", "");
  // The station's own hardware, with the command tail velkar was started with.
  platform::Hardware hw(t.clock, t.ports, t.sidetone, t.pacer, "AUTO", &t.trace);
  // A separate station with empty state, built on the test station's clock, ports and console, so
  // that the port writes still land in t's trace.
  core::Station st{core::ProgramState{}, t.console, hw};
  station::startUp(st);
  const auto& s = st.state;
  EXPECT_EQ("AUTO", s.commandArgument);
  EXPECT_EQ(956, s.settings.portBase);
  EXPECT_EQ("N0CALL ", s.settings.myCall);
  EXPECT_DOUBLE_EQ(1.25, s.settings.weightFactor);
  EXPECT_EQ(6001, s.settings.delayCount);  // not 6000: no calibration
  EXPECT_EQ(14, s.screen.selectedCell);
  EXPECT_FALSE(s.contact.callCheckPending);
  EXPECT_EQ("AK", s.tables.StateList.front());
  EXPECT_EQ("HW", s.tables.StateList[10]);
  // The table starts at character 33, so 'A', code 65, is entry 32.
  EXPECT_EQ(".-", s.tables.MorseTable['A' - 33]);
  // 956 is 0x3BC: the first port write already uses the base read from cw.dat, not the default.
  EXPECT_EQ("out 3BC 00", t.traceTexts().front());
}

TEST(StartUp, SettlesNumbersTheStationCannotKey) {
  // cw.dat as a hand or a damaged disk may leave it, through start-up: every value comes
  // out in the editors' ranges, rounded as they round, with nothing undefined on the way
  // (this test also runs under UBSan). A delay count that cannot be keyed recalibrates.
  struct Case {
    const char* name;
    const char* port;
    const char* speed;
    const char* pitch;
    const char* weight;
    const char* delay;
    int wantPort;
    int wantSpeed;
    int wantPitch;
    double wantWeight;
    const char* wantWeightText;
    bool calibrates;
  };
  // Speed ends up within 5 to 60, pitch within 400 to 1200 and weight within 0.5 to 1.5, and the
  // weight text is rewritten to match. A port base is not moved to the nearest one: 0, 889 and
  // 1e20 all become 888. 1e400 shows where the fields differ: as a speed it clamps to the top, 60,
  // while as a weight it counts as 0 and clamps to the bottom, 0.5.
  const Case cases[] = {
      {"ordinary values stay", "632", "20", "700", "1.25", "5882", 632, 20, 700, 1.25, "1.25", false},
      {"halves round up as the editors do", "888", "14.5", "700.5", "1", "5882", 888, 15, 701, 1, "1", false},
      {"fractions round to the nearest", "888", "14.4", "700.6", "1", "5882", 888, 14, 701, 1, "1", false},
      {"huge values clamp", "1e20", "1e308", "1e308", "9", "1e12", 888, 60, 1200, 1.5, "1.5", true},
      // A weight text that is no finite number reads as none, 0, as the weight editor reads it.
      {"past double range", "1e400", "1e400", "1e400", "1e400", "1e400", 888, 60, 1200, 0.5, "0.5", true},
      {"negative values clamp", "-888", "-20", "-700", "-1", "-5882", 888, 5, 400, 0.5, "0.5", true},
      {"below double range", "-1e400", "-1e400", "-1e400", "-1e400", "-1e400", 888, 5, 400, 0.5, "0.5", true},
      {"zero", "0", "0", "0", "0", "0", 888, 5, 400, 0.5, "0.5", true},
      {"a port base of no port", "889", "20", "800", "1", "5882", 888, 20, 800, 1, "1", false},
      {"the largest delay count a 5 WPM dit can take", "956", "20", "800", "1", "50000", 956, 20, 800, 1, "1", false},
      {"one more is over 2 s", "956", "20", "800", "1", "50001", 956, 20, 800, 1, "1", true},
      {"a delay count of 1 keys pulses of microseconds", "956", "20", "800", "1", "1", 956, 20, 800, 1, "1", true},
      {"the smallest delay count a 60 WPM dit can take", "956", "20", "800", "1", "600", 956, 20, 800, 1, "1", false},
      {"one less is under 2 ms", "956", "20", "800", "1", "599", 956, 20, 800, 1, "1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestStation t;
    // Ten items in the order readConfig expects. The numbers are put in as raw text, so a case can
    // hold values that no int or double could.
    writeFile("cw.dat", std::string(c.port) + "\r\n\"N0CALL\"\r\n" + c.speed + "\r\n0\r\n" + c.pitch +
                            "\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"" + c.weight + "\"\r\n" + c.delay + "\r\n");
    writeFile("log.dat", "");
    station::startUp(t.st);
    const auto& s = t.st.state.settings;
    EXPECT_EQ(c.wantPort, s.portBase);
    EXPECT_EQ(c.wantSpeed, s.speedWpm);
    EXPECT_EQ(c.wantPitch, s.sidetoneHz);
    EXPECT_DOUBLE_EQ(c.wantWeight, s.weightFactor);
    EXPECT_EQ(c.wantWeightText, s.weightText);
    // The calibration keys the status register beside the data register.
    const auto texts = t.traceTexts();
    // rfind with position 0 tests whether the line starts with the prefix. The register is one
    // above the base: 956 gives 0x3BD, 632 gives 0x279 and 888 gives 0x379.
    const bool calibrated = std::any_of(texts.begin(), texts.end(), [&](const std::string& x) {
      return x.rfind("out " + std::string(c.wantPort == 956 ? "3BD" : c.wantPort == 632 ? "279" : "379"), 0) == 0;
    });
    EXPECT_EQ(c.calibrates, calibrated);
    // Holds for recalibrated counts as well as for those kept from the file: whatever calibration
    // arrives at must lie within the same bounds.
    EXPECT_GT(s.delayCount, 0);
    EXPECT_LE(s.delayCount, 50000);
    // A unit count of zero would leave the keying without any length, so every case must end above
    // it.
    EXPECT_GT(morse::keyingOf(t.st.state).timing.unitCount, 0);
  }
}

}  // namespace
}  // namespace velkar::core
