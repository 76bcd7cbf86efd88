// The recorded key-line waveform of --rx-replay: the lines it takes and the lines it
// refuses, each refusal naming the file and the line; a file streamed while it replays
// gives the levels the steps give, and what is not a regular file is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/ports/port_bus.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

using testing::TempStationDir;
using testing::writeFile;

TEST(LoadWaveform, ReadsStepsSkippingBlankAndCommentLines) {
  TempStationDir dir;
  writeFile("rx.wave", "# lead\n0 300\r\n\n  1 42.5\n\t# mark over\n0 0\n1   126\n");
  const auto steps = loadWaveform("rx.wave");
  ASSERT_EQ(4u, steps.size());
  const WaveStep want[] = {{false, 300}, {true, 42.5}, {false, 0}, {true, 126}};
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(want[i].level, steps[i].level) << i;
    EXPECT_EQ(want[i].milliseconds, steps[i].milliseconds) << i;
  }
}

TEST(LoadWaveform, ABadLineIsRefusedWithItsNumber) {
  const char* const bad[] = {"2 100", "1", "1 -5", "x 100", "1 100 7", "1 ten", "-1 100"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    TempStationDir dir;
    writeFile("rx.wave", std::string("0 300\n# note\n") + line + "\n1 42\n");
    try {
      loadWaveform("rx.wave");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string("rx.wave:3: expected \"<0|1> <milliseconds>\""), e.what());
    }
  }
}

TEST(LoadWaveform, AMissingFileIsNamed) {
  TempStationDir dir;
  EXPECT_THROW(
      {
        try {
          loadWaveform("none.wave");
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(std::string("cannot open waveform file none.wave"), e.what());
          throw;
        }
      },
      std::runtime_error);
}

TEST(WaveformReplay, AStreamedFileGivesTheLevelsOfItsSteps) {
  TempStationDir dir;
  writeFile("rx.wave", "0 300\n1 60\n# gap\n0 60\n1 0\n1 180\n0 420\n");
  VirtualClock memoryClock, fileClock;
  WaveformReplay memory(memoryClock, loadWaveform("rx.wave"));
  WaveformReplay file(fileClock, "rx.wave");
  std::string fromMemory, fromFile;
  // Twice: a pause of 100 ms or more starts it again from the top.
  for (int run = 0; run < 2; ++run) {
    for (int ms = 0; ms < 1100; ms += 5) {
      fromMemory += memory.level() ? '1' : '0';
      fromFile += file.level() ? '1' : '0';
      memoryClock.advance(std::chrono::milliseconds(5));
      fileClock.advance(std::chrono::milliseconds(5));
    }
    memoryClock.advance(std::chrono::milliseconds(500));
    fileClock.advance(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(fromMemory, fromFile);
  EXPECT_EQ(std::string(60, '0') + std::string(12, '1') + std::string(12, '0') + std::string(36, '1'),
            fromFile.substr(0, 120));
}

TEST(WaveformReplay, WhatIsNotARegularFileIsRefusedAndALongLineIsABadLine) {
  TempStationDir dir;
  ::alarm(60);  // a replay that waited on the FIFO's writer would hang here
  ASSERT_EQ(0, ::mkfifo("rx.fifo", 0600));
  ASSERT_EQ(0, ::symlink("/dev/zero", "zero.wave"));
  for (const char* name : {"rx.fifo", "zero.wave"}) {
    SCOPED_TRACE(name);
    try {
      VirtualClock clock;
      WaveformReplay replay(clock, name);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ("cannot open waveform file " + std::string(name) + ": not a regular file (a device, FIFO or socket)",
                e.what());
    }
  }
  ::alarm(0);
  writeFile("long.wave", "0 300\n1 " + std::string(WaveformReader::kMaxLine, '0') + "1\n");
  try {
    VirtualClock clock;
    WaveformReplay replay(clock, "long.wave");
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string("long.wave:2: expected \"<0|1> <milliseconds>\""), e.what());
  }
}

}  // namespace
}  // namespace velkar::platform
