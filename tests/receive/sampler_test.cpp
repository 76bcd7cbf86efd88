// The receive loop driven pass by pass: every pass reads the control register once, so
// a script of line levels, one per read, is a script of passes on the virtual clock.
#include "receive/sampler.h"

#include <gtest/gtest.h>

#include "keygen/keygen.h"
#include "platform/terminal/keys.h"
#include "support/station_fixture.h"

namespace velkar::receive {
namespace {

using keygen::generateWaveform;
using keygen::KeygenSettings;

using testing::TestStation;

// Key-line levels, one per control read; the line is idle after the last.
// A key-down (or key-up) of n reads measures n - 1 passes: the read that sees the edge
// starts the count at 0. So down(p) and up(q) give periods measured as p and q passes.
struct Line {
  std::vector<bool> levels;
  Line& idle(int reads) { return add(false, reads); }
  Line& active(int reads) { return add(true, reads); }
  Line& down(int passes) { return add(true, passes + 1); }
  Line& up(int passes) { return add(false, passes + 1); }
  Line& add(bool level, int reads) {
    levels.insert(levels.end(), reads, level);
    return *this;
  }
};

// What a run of receive did.
struct Received {
  std::string text;     // characters printed after the banner, word spaces included
  std::vector<int> at;  // the read during which each of them was printed (from 1)
  int reads = 0;        // control reads made
  bool returned = false;
  int ditEstimate = 0;  // the receiver's counts when it ended
  int periodCount = 0;
};

// The receiver on the test station's port, set up from its settings.
KeyLineReceiver receiverOf(TestStation& t, LevelSource& line, PrintObserver observer) {
  const auto& s = t.st.state;
  return KeyLineReceiver(t.console, t.pacer, line,
                         {s.settings.speedWpm, s.settings.delayCount, s.port.controlBit0Clear, s.port.controlBit0Set},
                         std::move(observer));
}

// Receives with the line of port 0x378 following `line`; a key is pressed after read
// `keyAfter`, so the next pass ends receive. `onRead` may act at a given read, and look at
// the receiver's counts.
Received receive(TestStation& t, const Line& line, int keyAfter,
                 const std::function<void(int, const KeyLineReceiver&)>& onRead = {}) {
  Received r;
  t.st.screen().setWindow(21, 25);
  PortLevel port(t.ports, t.st.state.port.controlPort);
  KeyLineReceiver rx = receiverOf(t, port, [&](char c) {
    r.text += c;
    r.at.push_back(r.reads);
  });
  t.ports.simulated(0x378)->rxLine = [&] {
    const int i = r.reads++;
    if (onRead) onRead(r.reads, rx);
    if (r.reads == keyAfter) t.frontend.at(t.clock.now(), platform::Key::character('q'));
    return i < static_cast<int>(line.levels.size()) && line.levels[i];
  };
  r.returned = t.run([&](core::Station&) { rx.run(); });
  r.ditEstimate = rx.ditEstimate();
  r.periodCount = rx.periodCount();
  return r;
}

// An entry estimate of 10 passes: Settle takes 5, a dash needs more than 20, a character
// ends after more than 20 passes of silence and a word after more than 40.
void estimateTen(TestStation& t) {
  t.st.state.settings.speedWpm = 50;
  t.st.state.settings.delayCount = 1000;
}

TEST(Receive, EntryEstimate) {
  struct Case {
    int wpm;
    double delayCount;
    int estimate;
  };
  const Case cases[] = {
      {14, 6000, 214},  // one dot at 14 WPM on the Pacer's 2500 passes a second
      {20, 6000, 150}, {5, 6000, 600}, {60, 6000, 50}, {49, 196, 1},  // 50 / 4900 first, then times 196: just under 2
      {50, 100, 1},    {60, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wpm << " WPM, delayCount " << c.delayCount);
    EXPECT_EQ(c.estimate, entryDitEstimate(c.wpm, c.delayCount));
  }
  // Out-of-range timing constants still give a count that can be held.
  EXPECT_EQ(0, entryDitEstimate(14, -6000));
  EXPECT_GT(entryDitEstimate(5, 1e30), 1000000);
}

TEST(Receive, ShowsBannerAndClearsTheWindowOnAKey) {
  TestStation t;
  t.st.screen().setWindow(21, 25);
  t.st.screen().print("left over");
  Line line;
  line.idle(10);
  const Received r = receive(t, line, 5, [&](int read, const KeyLineReceiver& rx) {
    if (read == 1) {
      EXPECT_EQ("RECEIVE:", t.trimmedRow(21));
      EXPECT_EQ(10, t.st.screen().cursorColumn());
      EXPECT_EQ(214, rx.ditEstimate());
    }
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(5, r.reads);
  EXPECT_EQ("", t.trimmedRow(21));
  EXPECT_TRUE(t.console.pollKey().none());  // the key was consumed
}

TEST(Receive, ElementsCharactersAndWords) {
  struct Case {
    const char* name;
    Line line;
    const char* text;
    int estimate;
  };
  const Case cases[] = {
      {"a dot then silence is E, and one word space", Line().idle(3).down(10), "E ", 10},
      {"exactly two estimates is a dot", Line().idle(3).down(20), "E ", 12},
      {"one pass more is a dash", Line().idle(3).down(21), "T ", 9},
      {"a long dash pulls the estimate up by a fifth of its dot value", Line().idle(3).down(45), "T ", 11},
      // Settle ignores the line, so a dot is never measured shorter than its 5 passes.
      {"a short dot pulls it down, rounded down", Line().idle(3).down(6), "E ", 9},
      {"a later element: two estimates is a dot", Line().idle(3).down(10).up(10).down(20), "I ", -1},
      {"a later element: one pass more is a dash", Line().idle(3).down(10).up(10).down(21), "A ", -1},
      {"silence of two estimates keeps the character", Line().idle(3).down(10).up(20).down(10), "I ", -1},
      {"one pass more ends it", Line().idle(3).down(10).up(21).down(10), "EE ", -1},
      // In Gap the read that sees the key go down is counted before it is looked at.
      {"silence one short of a word space", Line().idle(3).down(10).up(39).down(10), "EE ", -1},
      {"a word space", Line().idle(3).down(10).up(40).down(10), "E E ", -1},
      {"a long silence prints one blank only", Line().idle(3).down(10).idle(2000).down(10), "E E ", -1},
      {"CQ",
       Line()
           .idle(3)
           .down(30)
           .up(10)
           .down(10)
           .up(10)
           .down(30)
           .up(10)
           .down(10)
           .up(30)
           .down(30)
           .up(10)
           .down(30)
           .up(10)
           .down(10)
           .up(10)
           .down(30),
       "CQ ", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    estimateTen(t);
    const Received r = receive(t, c.line, static_cast<int>(c.line.levels.size()) + 200);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(c.text, r.text);
    if (c.estimate >= 0) {
      EXPECT_EQ(c.estimate, r.ditEstimate);
    }
  }
}

TEST(Receive, SettleHasNoPassesAtEstimatesOneAndZero) {
  // At estimate 1 the read right after each edge is already looked at; the second dot
  // (of 0 passes) brings the estimate to 0, and then one pass of silence ends the character.
  TestStation t;
  t.st.state.settings.speedWpm = 50;
  t.st.state.settings.delayCount = 100;
  Line line;
  line.idle(1).active(2).idle(1).active(1).idle(10);
  const Received r = receive(t, line, 20);
  EXPECT_EQ("I ", r.text);
  EXPECT_EQ((std::vector<int>{7, 8}), r.at);
  EXPECT_EQ(0, r.ditEstimate);
}

TEST(Receive, HeldKeyPrintsNothing) {
  // A key held down, or a reading that is neither idle nor active value, keeps counting.
  for (const bool foreignReadings : {false, true}) {
    SCOPED_TRACE(foreignReadings ? "readings are neither value" : "key held down");
    // Read 1 is idle, or already starts the character when no reading is the idle one.
    const int counted = foreignReadings ? 5000 : 4999;
    TestStation t;
    estimateTen(t);
    if (foreignReadings) {
      t.st.state.port.controlBit0Clear = 0xE2;
      t.st.state.port.controlBit0Set = 0xE3;
    }
    Line line;
    line.idle(1).active(5000);
    const Received r = receive(t, line, 5001);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ("", r.text);
    EXPECT_EQ(counted, r.periodCount);
    EXPECT_EQ("", t.trimmedRow(21));
  }
}

TEST(Receive, AnyKeyEndsReceiveAndDropsTheUnfinishedCharacter) {
  struct Case {
    const char* name;
    Line line;
    int keyAfter;
    const char* text;
  };
  const Case cases[] = {
      {"during the first Settle", Line().idle(3).down(30), 4, ""},
      {"while the key is down", Line().idle(3).down(30), 20, ""},
      {"during the Settle after an element", Line().idle(3).down(10).up(20), 16, ""},
      {"before the gap ends the character", Line().idle(3).down(10).up(20).down(10).up(15), 60, ""},
      {"after a character", Line().idle(3).down(10).up(30).down(10).up(5), 50, "E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    estimateTen(t);
    const Received r = receive(t, c.line, c.keyAfter);
    EXPECT_TRUE(r.returned);
    EXPECT_EQ(c.keyAfter, r.reads);  // the pass after the key makes no read
    EXPECT_EQ(c.text, r.text);
    EXPECT_EQ("", t.trimmedRow(21));
    EXPECT_TRUE(t.console.pollKey().none());
  }
}

TEST(Receive, F1RunsItsTrapAndReceiveGoesOn) {
  TestStation t;
  estimateTen(t);
  int trapped = 0;
  t.console.trapKey([&] {
    ++trapped;
    t.st.screen().clearWindow();
  });
  t.console.trapOn(true);
  Line line;
  line.idle(3).down(10).idle(100).down(30);
  std::string before;
  const Received r = receive(t, line, 300, [&](int read, const KeyLineReceiver&) {
    if (read == 60) t.frontend.at(t.clock.now(), platform::functionKey(1));
    if (read == 299) before = t.trimmedRow(21);
  });
  EXPECT_EQ(1, trapped);
  EXPECT_EQ(300, r.reads);
  EXPECT_EQ("E T ", r.text);
  // The trap cleared the window after "E "; receive printed on from its first row.
  EXPECT_EQ("T", before);
}

TEST(Receive, ReadsTheControlPortOfEachPass) {
  // The port is changed to 278h while receive runs: the line of 378h (held down from
  // then on) is no longer read, the new port's is.
  TestStation t;
  estimateTen(t);
  Line line;
  line.idle(5).active(1000);
  int newReads = 0;
  t.ports.simulated(0x278)->rxLine = [&] {
    ++newReads;
    return newReads > 3 && newReads <= 3 + 31;
  };
  const Received r = receive(t, line, -1, [&](int read, const KeyLineReceiver&) {
    if (read == 5) {
      t.st.state.port.controlPort = 0x27A;
      t.frontend.at(t.clock.now() + std::chrono::milliseconds(100), platform::Key::character('q'));
    }
  });
  EXPECT_TRUE(r.returned);
  EXPECT_EQ(5, r.reads);
  EXPECT_GT(newReads, 100);
  EXPECT_EQ("T ", r.text);
}

TEST(Receive, HandKeyedWaveformFromTheReplay) {
  // The whole path: a keyed waveform replayed into the line at 20 WPM with 10% jitter.
  TestStation t;
  t.st.state.settings.speedWpm = 20;
  KeygenSettings keying;
  keying.wpm = 20;
  keying.jitter = 0.1;
  keying.seed = 7;
  const std::string text = "CQ CQ DE N0CALL/P 599 73, QRL? 5NN.";
  const auto steps = generateWaveform(text, keying);
  double totalMs = 0;
  for (const auto& s : steps) totalMs += s.milliseconds;
  platform::WaveformReplay replay(t.clock, steps);
  ReplayLevel line(replay, 0xE0, 0xE1);
  t.st.screen().setWindow(21, 25);
  t.frontend.at(t.clock.now() + std::chrono::milliseconds(static_cast<long long>(totalMs) + 100),
                platform::Key::character('q'));
  std::string got;
  std::string shown;
  KeyLineReceiver rx = receiverOf(t, line, [&](char c) {
    got += c;
    shown = t.trimmedRow(21);
  });
  EXPECT_TRUE(t.run([&](core::Station&) { rx.run(); }));
  EXPECT_EQ(text + " ", got);
  EXPECT_EQ("RECEIVE: " + text, shown);
}

}  // namespace
}  // namespace velkar::receive
