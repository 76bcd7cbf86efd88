// The messages of F2 to F8 from keyboard mode and typed ahead, read back from the key
// line, and the automatic repetition of CQ calls with AUTO.
#include "morse/canned_messages.h"

#include <gtest/gtest.h>

#include "morse/sender.h"
#include "morse/timing.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/signals.h"
#include "support/station_fixture.h"

namespace velkar::morse {
namespace {

using namespace std::chrono_literals;
using testing::decodeTrace;
using testing::TestStation;

/// Unit 100 iterations (1/60 s), the window of keyboard mode, and a station's texts.
void prepare(TestStation& t, const std::string& workedCall = "") {
  auto& s = t.st.state;
  s.settings.speedWpm = 12;
  s.settings.delayCount = 1000;
  t.st.screen().setWindow(21, 25);
  s.settings.myCall = "N0CALL ";
  s.contact.workedCall = workedCall;
  s.settings.customCqText = "CQ TEST";
  s.settings.memory1Text = "TNX 599 ";
  s.settings.memory2Text = "73 \\SK";
}

std::string sent(const TestStation& t) {
  return decodeTrace(t.keyEdges(), morse::keyingOf(t.st.state).timing.unitCount / 6000.0);
}

void keyAt(TestStation& t, platform::Nanos after, const std::string& name) {
  t.frontend.at(t.clock.now() + after, testing::namedKey(name));
}

std::string withoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(CannedMessages, KeyboardModeTexts) {
  struct Case {
    int key;
    const char* worked;
    const char* text;
  };
  const Case cases[] = {
      {2, "", "CQ CQ CQ DE N0CALL N0CALL N0CALL K "},
      {2, "W1AW ", "CQ CQ CQ DE N0CALL N0CALL N0CALL K "},
      {3, "W1AW ", "CQ TEST"},
      {4, "", "QRZ QRZ DE N0CALL N0CALL \\AR "},
      {4, "QRZ ", "QRZ QRZ DE N0CALL N0CALL \\AR "},
      {4, "W1AW ", "W1AW W1AW DE N0CALL N0CALL \\AR "},
      {5, "", "DE N0CALL  "},
      {5, "W1AW ", "W1AW DE N0CALL  "},
      {6, "", "DE N0CALL \\KN "},
      {6, "W1AW ", "W1AW DE N0CALL \\KN "},
      {7, "W1AW ", "TNX 599 "},
      {8, "W1AW ", "73 \\SK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("F" + std::to_string(c.key) + " worked \"" + c.worked + "\"");
    TestStation t;
    prepare(t, c.worked);
    EXPECT_EQ(c.text, cannedMessageText(t.st.state, c.key));
    // Without AUTO it returns as soon as the text is sent: no countdown waits for a key.
    EXPECT_TRUE(t.run([&](core::Station& st) { sendCannedMessage(st, c.key); }));
    EXPECT_EQ(withoutTrailingBlanks(c.text), sent(t));
  }
}

TEST(CannedMessages, TypedAheadTexts) {
  TestStation t;
  prepare(t, "W1AW ");
  struct Case {
    int scan;
    const char* text;
  };
  const Case cases[] = {
      {60, "W1AW W1AW W1AW DE N0CALL N0CALL N0CALL K "},
      {61, "CQ TEST"},
      {62, "QRZ QRZ DE N0CALL N0CALL \\AR "},
      {63, "W1AW DE N0CALL "},
      {64, "W1AW DE N0CALL \\KN "},
      {65, "TNX 599 "},
      {66, "73 \\SK"},
      {72, "H"},      // Up arrow
      {67, "C"},      // F9
      {68, "D"},      // F10
      {134, "\x86"},  // F12: above Z, so a prosign marker when sent
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, expandFunctionKey(t.st.state, platform::extendedKey(c.scan))) << c.scan;
}

TEST(CannedMessages, TypedAheadWithoutTheOwnCallAddsNothing) {
  TestStation t;
  prepare(t, "W1AW ");
  t.st.state.settings.myCall = "";
  for (int function : {2, 4, 5, 6}) {
    SCOPED_TRACE(function);
    EXPECT_EQ("", expandFunctionKey(t.st.state, platform::functionKey(function)));
  }
  EXPECT_EQ("CQ TEST", expandFunctionKey(t.st.state, platform::functionKey(3)));
  EXPECT_EQ("TNX 599 ", expandFunctionKey(t.st.state, platform::functionKey(7)));
}

TEST(CannedMessages, TypedAheadMessageFollowsTheOneBeingSent) {
  // F3 pressed during memory 1: the custom CQ follows with only the texts' own gaps.
  TestStation t;
  prepare(t, "W1AW ");
  keyAt(t, 10ms, "F3");
  EXPECT_TRUE(t.run([](core::Station& st) { sendCannedMessage(st, 7); }));
  EXPECT_EQ("TNX 599 CQ TEST", sent(t));
}

TEST(AutoRepeat, AKeyDuringTheCountdownEndsItUnsent) {
  TestStation t;
  prepare(t);
  auto& s = t.st.state;
  s.commandArgument = "AUTO";
  s.settings.customCqText = "E";  // 5 units: the countdown starts at 83 ms
  keyAt(t, 83ms + 18500ms, "T");
  EXPECT_TRUE(t.run([](core::Station& st) { sendCannedMessage(st, 3); }));
  EXPECT_EQ("E", sent(t));
  EXPECT_EQ(" 12", t.trimmedRow(21));
}

TEST(AutoRepeat, CallsAgainThirtySecondsAfterTheCallEnds) {
  // A key typed during the call is sent after it and does not end the repetition. The
  // second start time puts midnight inside the first countdown.
  for (const auto startAt : {platform::Nanos(0), platform::Nanos(11h + 59min + 50s)}) {
    SCOPED_TRACE(startAt.count());
    TestStation t;
    t.clock.advance(startAt);
    prepare(t);
    auto& s = t.st.state;
    s.commandArgument = "AUTO";
    s.settings.customCqText = "E";
    keyAt(t, 30ms, "T");  // E and T: 12 units, the call ends at 200 ms
    keyAt(t, 40s, "X");   // during the second countdown
    const auto start = t.clock.now();
    EXPECT_TRUE(t.run([](core::Station& st) { sendCannedMessage(st, 3); }));
    EXPECT_EQ("ET E", sent(t));
    const auto edges = t.keyEdges();
    ASSERT_EQ(6u, edges.size());
    const auto again = edges[4].time - start;
    EXPECT_GE(again, 30200ms);
    EXPECT_LE(again, 30220ms);
  }
}

TEST(AutoRepeat, AStallPastTheHalfMinuteStillCallsAgain) {
  // The program is held up for 45 s during the countdown without being stopped (the F1
  // trap, bound here to move the clock, stands in for a busy machine): the countdown
  // cannot pass 0, so the call goes out at once.
  TestStation t;
  prepare(t);
  t.st.state.commandArgument = "AUTO";
  t.st.state.settings.customCqText = "E";
  t.console.trapKey([&t] { t.clock.advance(45s); });
  t.console.trapOn(true);
  keyAt(t, 5s, "F1");
  keyAt(t, 60s, "X");
  const auto start = t.clock.now();
  EXPECT_TRUE(t.run([](core::Station& st) { sendCannedMessage(st, 3); }));
  EXPECT_EQ("E E", sent(t));
  const auto edges = t.keyEdges();
  ASSERT_EQ(4u, edges.size());
  EXPECT_LE(edges[2].time - start, 50100ms);
}

TEST(CannedMessages, F1StopsTheMessageAfterTheCurrentCharacter) {
  // The caller goes on as after a whole message: with AUTO the countdown runs.
  for (const char* argument : {"", "AUTO"}) {
    SCOPED_TRACE(argument);
    TestStation t;
    prepare(t);
    t.st.state.commandArgument = argument;
    t.console.trapKey([&t] { abortSending(t.st); });
    t.console.trapOn(true);
    keyAt(t, 190ms, "F1");  // after the last dit of the first C, which ends at 250 ms
    keyAt(t, 5s, "X");
    EXPECT_TRUE(t.run([](core::Station& st) { sendCannedMessage(st, 2); }));
    EXPECT_EQ("C", sent(t));
    EXPECT_EQ("", t.st.state.sendBuffer);
    EXPECT_EQ(*argument ? " 26" : "", t.trimmedRow(21));
  }
}

/// Ctrl+Z at `at` after now, held `stopped` (the clock moves on meanwhile) until fg. The
/// station is in keyboard mode: the F1 trap abandons the text, as the stop does.
void stopAt(TestStation& t, platform::Nanos at, platform::Nanos stopped) {
  t.console.trapKey([&t] { abortSending(t.st); });
  t.console.trapOn(true);
  t.console.onStop([&t, stopped](bool) {
    t.hw.releaseAll();
    t.clock.advance(stopped);
  });
  t.frontend.onRead = [when = t.clock.now() + at, done = false](platform::Clock& clock) mutable {
    if (done || clock.now() < when) return;
    done = true;
    platform::gStopRequested.store(true);
  };
}

TEST(Stop, NothingIsKeyedAfterItUntilTheOperatorKeys) {
  // Ctrl+Z inside a character drops the rest of it, and during the AUTO countdown ends
  // the repetition, however long the stop: after fg the key stays up.
  struct Case {
    const char* name;
    const char* argument;
    int function;  // 0: the text "0" typed
    platform::Nanos at;
    platform::Nanos stopped;
  };
  const Case cases[] = {
      {"inside the dahs of a 0", "", 0, 100ms, 100ms},
      {"in a gap between its dahs", "", 0, 125ms, 100ms},
      {"during the AUTO countdown, stopped 35 s", "AUTO", 3, 5s, 35s},
      {"during the AUTO countdown, stopped 1 s", "AUTO", 3, 5s, 1s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    prepare(t);
    t.st.state.commandArgument = c.argument;
    t.st.state.settings.customCqText = "E";
    const auto start = t.clock.now();
    stopAt(t, c.at, c.stopped);
    keyAt(t, 120s, "X");  // the key that would end a countdown still going
    EXPECT_TRUE(t.run([&c](core::Station& st) {
      if (c.function != 0) {
        sendCannedMessage(st, c.function);
      } else {
        st.state.sendBuffer = "0";
        sendText(st);
      }
    }));
    EXPECT_FALSE(platform::gStopRequested.load());
    EXPECT_EQ(1u, t.console.resumptions());
    const auto edges = t.keyEdges();
    ASSERT_FALSE(edges.empty());
    for (const auto& e : edges) {
      if (e.time - start > c.at) {
        EXPECT_EQ("out 378 00", e.text) << "keyed after the stop";
      }
    }
    EXPECT_EQ(1u, t.frontend.pending()) << "the stop, not the key, ended it";
  }
}

}  // namespace
}  // namespace velkar::morse
