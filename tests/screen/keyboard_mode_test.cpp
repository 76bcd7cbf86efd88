// Keyboard mode's typed characters: each goes out at once, a bracket key as its prosign.
#include "screen/keyboard_mode.h"

#include <gtest/gtest.h>

#include "morse/timing.h"
#include "platform/terminal/signals.h"
#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

using testing::TestStation;

TEST(KeyboardMode, TypedCharactersAndBracketProsigns) {
  struct Case {
    const char* key;
    const char* sent;
  };
  const Case cases[] = {
      {"a", "A"}, {"[", "\\KN"}, {"]", "\\SK"}, {"{", "\\AR"}, {"}", "\\AS"}, {"|", "\\AA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TestStation t;
    t.press(c.key);
    t.pause(std::chrono::seconds(3));  // sent by then
    t.press("UP");
    KeyboardExit exit = KeyboardExit::Redraw;
    ASSERT_TRUE(t.run([&](core::Station& st) { exit = keyboardMode(st); }));
    EXPECT_EQ(KeyboardExit::Arrow, exit);
    EXPECT_EQ(c.sent, testing::decodeTrace(t.keyEdges(), morse::keyingOf(t.st.state).timing.unitCount / 6000.0));
  }
}

TEST(KeyboardMode, MessagesWithTheOwnCallWaitForMycall) {
  // A new station has no call: F2, F4, F5 and F6 would send "CQ CQ CQ DE K"; they say so
  // and send nothing. The custom CQ and the memories are the operator's own texts and go
  // out as they are.
  struct Case {
    const char* key;
    const char* sent;
  };
  const Case cases[] = {{"F2", ""}, {"F3", "CQ TEST"}, {"F4", ""}, {"F5", ""}, {"F6", ""}, {"F7", "TNX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    TestStation t;
    t.st.state.settings.myCall = "";
    t.st.state.settings.customCqText = "CQ TEST";
    t.st.state.settings.memory1Text = "TNX";
    t.st.state.contact.workedCall = "W1AW ";
    t.press(c.key);
    t.pause(std::chrono::seconds(10));
    t.press("UP");
    ASSERT_TRUE(t.run([&](core::Station& st) { keyboardMode(st); }));
    EXPECT_EQ(c.sent, testing::decodeTrace(t.keyEdges(), morse::keyingOf(t.st.state).timing.unitCount / 6000.0));
    const bool refused = *c.sent == '\0';
    EXPECT_EQ(refused, t.trimmedRow(21).find("No Mycall yet, nothing sent: set your call on the Mycall cell") == 0)
        << t.trimmedRow(21);
  }
}

}  // namespace
}  // namespace velkar::screen

namespace velkar::screen {
namespace {

using namespace std::chrono_literals;

/// Feeds the simulated port's paddle inputs from `wave` (dit, dah, milliseconds), from
/// the first time keyboard mode looks at them; the default wiring, iambic mode A.
struct PaddleWave {
  PaddleWave(TestStation& t, std::vector<platform::PaddleStep> wave) : replay(t.clock, std::move(wave)) {
    EXPECT_EQ("", platform::parsePaddleOption("pp:mode=a", setup));
    t.hw.setPaddle(setup);
    t.ports.simulated(0x378)->statusLines = [this] {
      return platform::statusWith(platform::SimulatedPort::kIdleStatus, setup, replay.contacts());
    };
  }
  platform::PaddleSetup setup;
  platform::PaddleReplay replay;
};

/// Times of the key-down writes, from the start of the run.
std::vector<platform::Nanos> keyDowns(const TestStation& t, platform::Nanos start) {
  std::vector<platform::Nanos> out;
  for (const auto& e : t.keyEdges())
    if (e.text == "out 378 01") out.push_back(e.time - start);
  return out;
}

// At 14 WPM (the default) a unit is 85.7 ms: a dit and its gap 171 ms, a dah 343 ms.
const std::vector<platform::PaddleStep> kCq = {
    {{false, true}, 20},   {{true, true}, 900},                        // C, squeezed
    {{false, false}, 300}, {{false, true}, 540}, {{true, false}, 20},  // Q: dah dah, dit memory,
    {{false, false}, 150}, {{false, true}, 40},                        // dah memory
};

TEST(KeyboardModePaddle, WhatThePaddleSendsShowsAndTypingWaitsForAWordSpace) {
  TestStation t;
  const platform::Nanos start = t.clock.now();
  PaddleWave paddle(t, kCq);
  t.pause(1s);
  t.type("E");  // typed while the paddle sends: it goes out after the paddle has rested
  t.pause(5s);
  t.press("UP");
  ASSERT_TRUE(t.run([](core::Station& st) { keyboardMode(st); }));
  const double unit = morse::keyingOf(t.st.state).timing.unitCount / 6000.0;
  EXPECT_EQ("CQ E", testing::decodeTrace(t.keyEdges(), unit));
  EXPECT_EQ("", t.trimmedRow(22));  // "CQ " was shown until E was sent, which clears the window
  const auto downs = keyDowns(t, start);
  ASSERT_FALSE(downs.empty());
  EXPECT_LE(downs.front(), 1ms);  // the first closure keyed at once
  // E waited for the last paddle element (a dah) and its gap, then a word space.
  const auto edges = t.keyEdges();
  const platform::Nanos lastPaddleUp = edges[edges.size() - 3].time;
  EXPECT_GE(edges[edges.size() - 2].time - lastPaddleUp, platform::Nanos(static_cast<long long>(8 * unit * 1e9)));
}

TEST(KeyboardModePaddle, TheWindowShowsEachCharacterAsItIsCompleted) {
  TestStation t;
  PaddleWave paddle(t, kCq);
  std::vector<std::string> shown;
  t.frontend.onRead = [&](platform::Clock&) {
    const std::string row = t.trimmedRow(21);
    if (shown.empty() || shown.back() != row) shown.push_back(row);
  };
  t.pause(4s);
  t.press("UP");
  ASSERT_TRUE(t.run([](core::Station& st) { keyboardMode(st); }));
  EXPECT_EQ((std::vector<std::string>{"", "C", "CQ"}), shown);
  EXPECT_EQ("CQ", t.trimmedRow(21));
}

TEST(KeyboardModePaddle, TouchingThePaddleAbortsAMessageAndTakesOver) {
  TestStation t;
  t.st.state.settings.myCall = "N0CALL ";  // F2 calls with it
  const platform::Nanos start = t.clock.now();
  // A dah tapped 1.2 s into the CQ call.
  PaddleWave paddle(t, {{{false, false}, 1200}, {{false, true}, 30}});
  t.press("F2");
  t.pause(4s);
  t.press("UP");
  ASSERT_TRUE(t.run([](core::Station& st) { keyboardMode(st); }));
  const auto edges = t.keyEdges();
  const platform::Nanos touch = start + 1200ms;
  // The key line is up within a step of the touch, whatever the message was doing.
  size_t i = 0;
  while (i < edges.size() && edges[i].time <= touch + 500us) ++i;
  ASSERT_GT(i, 0u);
  EXPECT_EQ("out 378 00", edges[i - 1].text);
  // Then the paddle's dah alone, after at least an element gap of key-up; the message
  // is not taken up again.
  ASSERT_EQ(2u, edges.size() - i);
  const double unit = morse::keyingOf(t.st.state).timing.unitCount / 6000.0;
  EXPECT_GE(edges[i].time - edges[i - 1].time, platform::Nanos(static_cast<long long>(unit * 1e9)) - 1us);
  EXPECT_EQ(std::vector<long>{3 * 514}, testing::edgeIterations({edges[i], edges[i + 1]}));
  EXPECT_EQ("T", t.trimmedRow(21));
}

TEST(KeyboardModePaddle, F1AndAStopEndThePaddleUntilItIsLetGo) {
  // The dit paddle held for 2 s, let go, then held again; half a second in, F1, or a stop
  // (Ctrl+Z) and the continue after it.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Ctrl+Z and fg" : "F1");
    TestStation t;
    const platform::Nanos start = t.clock.now();
    PaddleWave paddle(t, {{{true, false}, 2000}, {{false, false}, 500}, {{true, false}, 100}});
    bool stopped = false;
    if (stop) {
      t.frontend.onRead = [&](platform::Clock& clock) {
        if (stopped || clock.now() - start < 500ms) return;
        stopped = true;
        platform::gStopRequested = true;
      };
    } else {
      t.pause(500ms);
      t.press("F1");
    }
    t.pause(3s);
    t.press("UP");
    ASSERT_TRUE(t.run([](core::Station& st) { keyboardMode(st); }));
    const auto downs = keyDowns(t, start);
    ASSERT_FALSE(downs.empty());
    int held = 0, after = 0;
    for (const auto d : downs) {
      EXPECT_TRUE(d < 520ms || d >= 2500ms) << "keyed at " << d.count() << " ns";
      (d < 520ms ? held : after) += 1;
    }
    EXPECT_EQ(3, held);  // dits at 0, 171 and 343 ms
    EXPECT_EQ(1, after);
    EXPECT_EQ(stop ? 1u : 0u, t.console.resumptions());
  }
}

}  // namespace
}  // namespace velkar::screen
