// The paddle keyer from contact waveforms on the virtual clock: what goes out on the key
// line (elements, their lengths, the iambic rules of modes A and B, the memories, bounce,
// the straight key) and what it reports as sent.
#include "morse/paddle_keyer.h"

#include <gtest/gtest.h>

#include "morse/timing.h"
#include "support/station_fixture.h"

namespace velkar::morse {
namespace {

using namespace std::chrono_literals;
using platform::PaddleMode;

/// One step of a contact waveform: dit, dah, how long [ms].
struct Step {
  int dit, dah;
  double ms;
};

struct Keyed {
  std::string sent;                    // the key line decoded
  std::vector<long> spans;             // key-down and key-up lengths [iterations]
  std::string echo;                    // what the keyer reported as sent
  std::vector<platform::Nanos> downs;  // key-down times from the first closure
};

/// Plays `wave` into the simulated port's status register from now on and lets the keyer
/// key from it as keyboard mode does (looking every half millisecond while at rest).
Keyed keyFrom(const std::vector<Step>& wave, PaddleMode mode, int wpm) {
  testing::TestStation t;
  setSpeed(t.st, wpm);
  platform::PaddleSetup setup;
  EXPECT_EQ("", platform::parsePaddleOption("pp", setup));
  setup.mode = mode;
  std::vector<platform::PaddleStep> steps;
  double total = 0;
  for (const Step& s : wave) {
    steps.push_back({{s.dit == 1, s.dah == 1}, s.ms});
    total += s.ms;
  }
  const platform::Nanos start = t.clock.now();
  platform::PaddleReplay replay(t.clock, steps);
  t.ports.simulated(0x378)->statusLines = [&] {
    return platform::statusWith(platform::SimulatedPort::kIdleStatus, setup, replay.contacts());
  };
  const KeyingSetup keying = keyingOf(t.st.state);
  Keyed k;
  PaddleEcho echo;
  echo.character = [&](const std::string& p) { k.echo += p + " "; };
  echo.wordSpace = [&] { k.echo += "/ "; };
  PaddleKeyer keyer(t.hw, keying, setup, 0x379, echo);
  const platform::Nanos end = start + platform::Nanos(static_cast<long long>(total * 1e6)) + 2s;
  while (t.clock.now() < end) {
    keyer.sample();
    if (keyer.touched()) keyer.run();
    else t.clock.advance(500us);
  }
  const auto edges = t.keyEdges();
  k.sent = testing::decodeTrace(edges, keying.timing.unitCount / 6000.0);
  k.spans = testing::edgeIterations(edges);
  for (const auto& e : edges)
    if (e.text == "out 378 01") k.downs.push_back(e.time - start);
  return k;
}

TEST(PaddleKeyer, SingleElementsAtTheStationsSpeed) {
  // A tap shorter than the element still makes one whole element, timed exactly.
  struct Case {
    const char* name;
    int wpm;
    Step tap;
    const char* sent;
    long down;  // [iterations]
  };
  const Case cases[] = {
      {"dit at 15 WPM", 15, {1, 0, 20}, "E", 480},
      {"dah at 15 WPM", 15, {0, 1, 20}, "T", 1440},
      {"dit at 40 WPM", 40, {1, 0, 10}, "E", 180},
      {"dah at 40 WPM", 40, {0, 1, 10}, "T", 540},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Keyed k = keyFrom({{0, 0, 5}, c.tap, {0, 0, 1000}}, PaddleMode::IambicB, c.wpm);
    EXPECT_EQ(c.sent, k.sent);
    ASSERT_EQ(1u, k.spans.size());
    EXPECT_NEAR(c.down, k.spans[0], 1);
    ASSERT_EQ(1u, k.downs.size());
    EXPECT_LE(k.downs[0] - 5ms, 500us);  // keyed at once on the closure
  }
}

TEST(PaddleKeyer, HeldPaddlesRepeatAndSqueezesAlternate) {
  // 15 WPM: a unit is 80 ms, a dit with its gap 160 ms, a dah with its gap 320 ms.
  struct Case {
    const char* name;
    PaddleMode mode;
    std::vector<Step> wave;
    const char* sent;
  };
  const Case cases[] = {
      {"dit held through three dits", PaddleMode::IambicA, {{1, 0, 400}}, "S"},
      {"dah held through two dahs", PaddleMode::IambicB, {{0, 1, 500}}, "M"},
      // Dah first, then the dit paddle too; both released during the first dit.
      {"squeeze released in the dit, mode A", PaddleMode::IambicA, {{0, 1, 20}, {1, 1, 330}}, "N"},
      {"squeeze released in the dit, mode B", PaddleMode::IambicB, {{0, 1, 20}, {1, 1, 330}}, "K"},
      // Held through dah dit dah and released in the second dit.
      {"squeeze of C, mode A", PaddleMode::IambicA, {{0, 1, 20}, {1, 1, 830}}, "C"},
      {"squeeze held one element less, mode B", PaddleMode::IambicB, {{0, 1, 20}, {1, 1, 600}}, "C"},
      // Dot memory: a dit tapped and let go during a dah follows it, in either mode.
      {"dit tapped during a dah, mode A", PaddleMode::IambicA, {{0, 1, 100}, {1, 0, 40}, {0, 0, 10}}, "N"},
      {"dit tapped during a dah, mode B", PaddleMode::IambicB, {{0, 1, 100}, {1, 0, 40}, {0, 0, 10}}, "N"},
      {"dah tapped during a dit", PaddleMode::IambicA, {{1, 0, 30}, {0, 1, 40}}, "A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sent, keyFrom(c.wave, c.mode, 15).sent);
  }
}

TEST(PaddleKeyer, ContactBounceMakesNoElement) {
  // Chatter of up to 5 ms when a contact closes or opens, and a spike of the other
  // contact, at 40 WPM (a 30 ms unit).
  struct Case {
    const char* name;
    PaddleMode mode;
    std::vector<Step> wave;
    const char* sent;
  };
  const Case cases[] = {
      {"chatter at the press and the release of a dit",
       PaddleMode::IambicB,
       {{1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}, {1, 0, 25}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}, {1, 0, 1}},
       "E"},
      {"chatter on the dah contact during a dit",
       PaddleMode::IambicB,
       {{1, 0, 10}, {1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 10}},
       "E"},
      // Let go 2 ms before the dah and its gap end, and chattering closed when it is
      // decided whether the paddle is still held.
      {"a dah let go with chatter at its end", PaddleMode::IambicA, {{0, 1, 118}, {0, 0, 1}, {0, 1, 3}}, "T"},
      {"straight key chatter", PaddleMode::Straight, {{1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}, {1, 0, 40}}, "E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.sent, keyFrom(c.wave, c.mode, 40).sent);
  }
}

TEST(PaddleKeyer, StraightKeyFollowsTheContact) {
  // 15 WPM: the key line follows the contact within the half-millisecond step; the
  // lengths are the operator's, read back as dit and dah against two units.
  const Keyed k = keyFrom({{0, 0, 5}, {1, 0, 100}, {0, 0, 100}, {0, 1, 300}}, PaddleMode::Straight, 15);
  ASSERT_EQ(3u, k.spans.size());
  EXPECT_NEAR(600, k.spans[0], 3);   // 100 ms down
  EXPECT_NEAR(600, k.spans[1], 3);   // 100 ms up
  EXPECT_NEAR(1800, k.spans[2], 3);  // 300 ms down
  EXPECT_EQ("A", k.sent);
  EXPECT_EQ(".- / ", k.echo);
}

TEST(PaddleKeyer, ReportsCharactersAndWordsAsCompleted) {
  // "CQ" then a pause of a word, then "E", by paddle at 15 WPM; each character is told
  // once, a word space after a silence of five units, and nothing else.
  const std::vector<Step> wave = {
      {0, 1, 20},  {1, 1, 830},                // C by squeeze (mode A)
      {0, 0, 260},                             // a character space
      {0, 1, 500}, {1, 0, 20},   {0, 0, 140},  // Q: dah dah, a dit tapped in the second dah,
      {0, 1, 40},  {0, 0, 900},                // and a dah tapped in that dit; a word space
      {1, 0, 20},  {0, 0, 1000},               // E
  };
  const Keyed k = keyFrom(wave, PaddleMode::IambicA, 15);
  EXPECT_EQ("-.-. --.- / . / ", k.echo);
  EXPECT_EQ("CQ E", k.sent);
}

}  // namespace
}  // namespace velkar::morse
