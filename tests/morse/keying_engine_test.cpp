// The keying engine on its own: the key line and sidetone it is given, element lengths
// from speed and weight at any Pacer rate, with no station state behind it.
#include "morse/keying_engine.h"

#include <gtest/gtest.h>

#include "support/station_fixture.h"

namespace velkar::morse {
namespace {

using namespace std::chrono_literals;

TEST(KeyingEngine, KeysTheLineItIsGivenWithTheSidetoneFollowing) {
  testing::TestStation t;
  KeyingSetup k;
  k.timing = elementTiming(20, 1.0, 6000);  // 60 ms unit
  k.line = {0x37A, 0x08 | 0x04, 0x04};      // a control-register key with another bit held
  k.sidetone = true;
  k.sidetoneHz = 650;
  KeyingEngine(t.hw, k).keyPattern(".-");
  EXPECT_EQ((std::vector<std::string>{"tone 650 50", "out 37A 0C", "out 37A 04", "tone 650 0", "tone 650 50",
                                      "out 37A 0C", "out 37A 04", "tone 650 0"}),
            t.traceTexts());
  const auto& e = t.trace.events;
  EXPECT_EQ(60ms, e[2].time - e[1].time);   // dit
  EXPECT_EQ(60ms, e[5].time - e[2].time);   // element gap, then key down for the dah
  EXPECT_EQ(180ms, e[6].time - e[5].time);  // dah
  EXPECT_EQ((1 + 1 + 3 + 1 + 3) * 360, t.pacer.iterations());
}

TEST(KeyingEngine, ElementTimingAcrossSpeedsWeightsAndRates) {
  struct Case {
    int wpm;
    double weight;
    double rate;
    ElementTiming want;
  };
  const Case cases[] = {
      {20, 1.0, 6000, {360, 360, 360, 1080}},
      {24, 1.5, 6000, {300, 450, 150, 1050}},
      {24, 0.5, 6000, {300, 150, 450, 750}},
      {99, 1.0, 6000, {72, 72, 72, 216}},
      {40, 1.0, 60000, {1800, 1800, 1800, 5400}},
      {0, 1.0, 6000, {1440, 1440, 1440, 4320}},  // no speed: the slowest, never a key held for ever
  };
  for (const auto& c : cases) {
    const ElementTiming got = elementTiming(c.wpm, c.weight, c.rate);
    SCOPED_TRACE(std::to_string(c.wpm) + " WPM weight " + std::to_string(c.weight));
    EXPECT_EQ(c.want.unitCount, got.unitCount);
    EXPECT_EQ(c.want.ditOnCount, got.ditOnCount);
    EXPECT_EQ(c.want.elementGapCount, got.elementGapCount);
    EXPECT_EQ(c.want.dahOnCount, got.dahOnCount);
  }
}

}  // namespace
}  // namespace velkar::morse
