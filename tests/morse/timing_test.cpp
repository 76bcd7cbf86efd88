// Element timing: the counts derived from speed, weight and delayCount, and what each
// element and gap holds on the key line, counted in delay iterations from the trace.
#include "morse/timing.h"

#include <gtest/gtest.h>

#include "support/station_fixture.h"

namespace velkar::morse {
namespace {

using testing::edgeIterations;
using testing::TestStation;

TEST(Timing, CountsFromDelayCountAndSpeed) {
  TestStation t;
  auto& s = t.st.state;
  struct Case {
    int wpm;
    float unit;
  };
  // A speed of 0 (a damaged cw.dat) is timed as 5 WPM instead of a key held down for ever.
  for (const Case c : {Case{5, 1440}, Case{14, 514}, Case{20, 360}, Case{30, 240}, Case{60, 120}, Case{0, 1440}}) {
    s.settings.speedWpm = c.wpm;
    EXPECT_EQ(c.unit, morse::keyingOf(s).timing.unitCount) << c.wpm;
    EXPECT_EQ(c.unit, morse::keyingOf(s).timing.ditOnCount) << c.wpm;
    EXPECT_EQ(c.unit, morse::keyingOf(s).timing.elementGapCount) << c.wpm;
    EXPECT_EQ(3 * c.unit, morse::keyingOf(s).timing.dahOnCount) << c.wpm;
  }
}

TEST(Timing, SetSpeedClampsAndRoundsHalfUp) {
  TestStation t;
  auto& s = t.st.state;
  struct Case {
    double typed;
    int wpm;
  };
  for (const Case c : {Case{4.4, 5}, Case{0, 5}, Case{12.5, 13}, Case{12.49, 12}, Case{60.6, 60}, Case{20, 20}}) {
    setSpeed(t.st, c.typed);
    EXPECT_EQ(c.wpm, s.settings.speedWpm) << c.typed;
  }
  EXPECT_EQ(360, morse::keyingOf(s).timing.unitCount);  // the timing follows the new speed
}

// At 12 WPM the unit is delayCount / 10 iterations. Each pattern is followed by an E, so
// the silence after the pattern's last element (its gap plus the character gap) shows.
TEST(Timing, ElementsAndGapsOnTheKeyLine) {
  struct Case {
    const char* name;
    double delayCount;
    double weight;
    const char* pattern;
    std::vector<long> spans;
  };
  const Case cases[] = {
      {"weight 1.00, unit 100", 1000, 1.0, ".-", {100, 100, 300, 400, 100}},
      {"weight 1.50 moves the key-up point later", 1000, 1.5, ".-", {150, 50, 350, 350, 150}},
      {"weight 0.50 moves it earlier", 1000, 0.5, ".-", {50, 150, 250, 450, 50}},
      {"unit 7: no rounding error builds up", 70, 1.0, ".-.", {7, 7, 21, 7, 7, 28, 7}},
      {"a stray blank in a pattern keys a dah", 1000, 1.0, ". ", {100, 100, 300, 400, 100}},
      {"an empty pattern is the character gap alone", 1000, 1.0, "", {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    auto& s = t.st.state;
    s.settings.speedWpm = 12;
    s.settings.delayCount = c.delayCount;
    s.settings.weightFactor = c.weight;
    const float u = morse::keyingOf(s).timing.unitCount;
    sendPattern(t.st, c.pattern);
    sendPattern(t.st, ".");
    EXPECT_EQ(c.spans, edgeIterations(t.keyEdges()));
    // A dit always takes 2 units and a dah 4 whatever the weight; 3 after each pattern.
    double units = 3 + (2 + 3);
    for (char e : std::string(c.pattern)) units += e == '.' ? 2 : 4;
    EXPECT_EQ(units, t.pacer.iterations() / u);
  }
}

TEST(Timing, UnitZeroPulsesTheKeyWithNoHold) {
  TestStation t;
  auto& s = t.st.state;
  s.settings.speedWpm = 12;
  s.settings.delayCount = 5;  // below speed / 1.2
  EXPECT_EQ(0, morse::keyingOf(s).timing.unitCount);
  EXPECT_EQ(0, morse::keyingOf(s).timing.ditOnCount);
  EXPECT_EQ(0, morse::keyingOf(s).timing.elementGapCount);
  EXPECT_EQ(0, morse::keyingOf(s).timing.dahOnCount);
  const auto start = t.clock.now();
  sendPattern(t.st, ".-");
  EXPECT_EQ((std::vector<std::string>{"out 378 01", "out 378 00", "out 378 01", "out 378 00"}), t.traceTexts());
  EXPECT_EQ(start, t.clock.now());
}

TEST(Timing, SidetoneBracketsTheKeyOnlyWhenOn) {
  TestStation t;
  auto& s = t.st.state;
  s.settings.sidetoneHz = 700;
  s.settings.sidetoneOn = true;
  sendDit(t.st);
  EXPECT_EQ((std::vector<std::string>{"tone 700 50", "out 378 01", "out 378 00", "tone 700 0"}), t.traceTexts());
  t.trace.events.clear();
  t.sidetone.tones.clear();
  s.settings.sidetoneOn = false;
  sendDah(t.st);
  EXPECT_EQ((std::vector<std::string>{"out 378 01", "out 378 00"}), t.traceTexts());
  EXPECT_TRUE(t.sidetone.tones.empty());
  EXPECT_EQ((std::vector<long>{3 * 514}), edgeIterations(t.keyEdges()));
}

}  // namespace
}  // namespace velkar::morse
