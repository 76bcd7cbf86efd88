// The recorded key-line waveform of --rx-replay: the lines it takes and the lines it
// refuses, each refusal naming the file and the line.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/port_bus.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

using testing::TempStationDir;
using testing::writeFile;

TEST(LoadWaveform, ReadsStepsSkippingBlankAndCommentLines) {
  TempStationDir dir;
  // The blank line ends in CRLF and the second comment starts with a tab, so skipping must allow
  // for stray whitespace; a step of 0 ms is kept.
  writeFile("rx.wave", "# lead\n0 300\r\n\n  1 42.5\n\t# mark over\n0 0\n1   126\n");
  const auto steps = loadWaveform("rx.wave");
  // Stops the test on a wrong count, since the loop below would index past the four entries of
  // want.
  ASSERT_EQ(4u, steps.size());
  const WaveStep want[] = {{false, 300}, {true, 42.5}, {false, 0}, {true, 126}};
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(want[i].level, steps[i].level) << i;
    // Exact comparison works because 300, 42.5, 0 and 126 all have exact binary values.
    EXPECT_EQ(want[i].milliseconds, steps[i].milliseconds) << i;
  }
}

TEST(LoadWaveform, ABadLineIsRefusedWithItsNumber) {
  const char* const bad[] = {"2 100", "1", "1 -5", "x 100", "1 100 7", "1 ten", "-1 100"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    TempStationDir dir;
    // The bad line comes third, after a step and a comment, so the expected number 3 shows that
    // skipped lines are counted too.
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
          // Rethrown so that EXPECT_THROW still sees the exception after its message is checked.
          throw;
        }
      },
      std::runtime_error);
}

}  // namespace
}  // namespace velkar::platform
