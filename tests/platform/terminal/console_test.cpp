// Console line entry ("? ", editing, trimming, quotes, "Redo from start") and the F1 trap
// served from the event check.
#include "platform/terminal/console.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/terminal/keys.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

using std::chrono::milliseconds;
using testing::TestStation;

/// Types each entry followed by ENTER.
void enter(TestStation& t, const std::vector<std::string>& entries) {
  for (const auto& e : entries) {
    t.type(e);
    t.press("ENTER");
  }
}

TEST(InputLine, TrimsAndUnquotes) {
  struct Case {
    const char* name;
    const char* typed;
    const char* entry;
  };
  const Case cases[] = {
      {"blanks at both ends dropped", "  W1AW  ", "W1AW"},
      {"quotes keep blanks and commas", "\"  A, B  \"", "  A, B  "},
      {"blanks around the quotes dropped", "  \"X\"  ", "X"},
      {"an unclosed quote takes the rest", "\"ABC", "ABC"},
      {"an empty entry", "", ""},
      {"inner blanks stay", "CQ  DX", "CQ  DX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    enter(t, {c.typed});
    std::string got;
    ASSERT_TRUE(t.run([&](core::Station& st) { got = st.console.inputLine("Call"); }));
    EXPECT_EQ(c.entry, got);
  }
}

TEST(InputLine, PromptEditingAndNextRow) {
  TestStation t;
  t.press("BACK");  // nothing to take back: the prompt stays
  t.type("AB");
  t.press("BACK");
  t.press("F2");  // extended keys are not part of an entry
  t.type("C");
  t.press("ENTER");
  std::string got;
  ASSERT_TRUE(t.run([&](core::Station& st) { got = st.console.inputLine("Call"); }));
  EXPECT_EQ("AC", got);
  EXPECT_EQ("Call? AC", t.trimmedRow(1));
  EXPECT_EQ(2, t.console.screen().cursorRow());
  EXPECT_EQ(1, t.console.screen().cursorColumn());
}

TEST(InputLine, BackspaceAcrossTheRowEnd) {
  TestStation t;
  t.type(std::string(79, 'x'));  // "? " and 79 characters: the last one on row 2
  t.press("BACK");
  t.press("BACK");
  t.type("Q");
  t.press("ENTER");
  std::string got;
  ASSERT_TRUE(t.run([&](core::Station& st) { got = st.console.inputLine(""); }));
  EXPECT_EQ(std::string(77, 'x') + "Q", got);
  EXPECT_EQ("? " + std::string(77, 'x') + "Q", t.trimmedRow(1));
  EXPECT_EQ("", t.trimmedRow(2));
}

TEST(InputLine, RedoFromStart) {
  struct Case {
    const char* name;
    bool number;
    std::vector<std::string> typed;
  };
  const Case cases[] = {
      {"a comma outside quotes", false, {"A,B", "OK"}},
      {"text after the closing quote", false, {"\"A\" B", "OK"}},
      {"a number entry that is not a number", true, {"abc", "7"}},
      {"a comma in a number", true, {"1,5", "7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    enter(t, c.typed);
    std::string text;
    double number = -1;
    ASSERT_TRUE(t.run([&](core::Station& st) {
      if (c.number) number = st.console.inputNumber("Speed");
      else text = st.console.inputLine("Call");
    }));
    const std::string prompt = c.number ? "Speed? " : "Call? ";
    EXPECT_EQ(prompt + c.typed[0], t.trimmedRow(1));
    EXPECT_EQ("Redo from start", t.trimmedRow(2));
    EXPECT_EQ(prompt + c.typed[1], t.trimmedRow(3));
    if (c.number) EXPECT_EQ(7, number);
    else EXPECT_EQ("OK", text);
  }
}

TEST(InputLine, CursorShownOnlyWhileALineIsTyped) {
  // A front-end that notes whether the cursor was to be shown at each drawing.
  struct Recording final : Frontend {
    testing::ScriptedFrontend keys;
    std::vector<bool> shown;
    void readKeys(Clock& c, std::deque<Key>& out) override { keys.readKeys(c, out); }
    void render(const Screen& s) override { shown.push_back(s.cursorShown()); }
    void waitInput(Clock& c, Nanos deadline) override { keys.waitInput(c, deadline); }
  } frontend;
  VirtualClock clock;
  Console console(frontend, clock);
  frontend.keys.at(clock.now() + std::chrono::milliseconds(10), Key::character('A'));
  frontend.keys.at(clock.now() + std::chrono::milliseconds(20), Key::character(kEnter));
  EXPECT_EQ("A", console.inputLine(""));
  ASSERT_FALSE(frontend.shown.empty());
  EXPECT_TRUE(frontend.shown.front());
  EXPECT_FALSE(console.screen().cursorShown());
}

TEST(InputNumber, Values) {
  struct Case {
    const char* typed;
    double value;
  };
  const Case cases[] = {{"12", 12}, {"", 0}, {"  ", 0}, {" -3.5 ", -3.5}, {"+5", 5}, {".5", 0.5}, {"1E3", 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TestStation t;
    enter(t, {c.typed});
    double got = -1;
    ASSERT_TRUE(t.run([&](core::Station& st) { got = st.console.inputNumber(""); }));
    EXPECT_EQ(c.value, got);
    EXPECT_EQ("", t.trimmedRow(2));  // accepted at once
  }
}

/// Runs pollKey until the script ends and returns the keys that came out, by name.
std::vector<std::string> drain(TestStation& t) {
  std::vector<std::string> keys;
  t.run([&](core::Station& st) {
    for (;;) {
      const Key k = st.console.pollKey();
      if (!k.none()) keys.push_back(k.label());
      else st.console.idle(milliseconds(5));
    }
  });
  return keys;
}

TEST(F1Trap, RunsTheHandlerInsteadOfQueueingTheKey) {
  TestStation t;
  int runs = 0;
  t.console.trapKey([&] { ++runs; });
  t.console.trapOn(true);
  t.type("A");
  t.press("F1");
  t.type("B");
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), drain(t));
  EXPECT_EQ(1, runs);

  // With the trap off, F1 is a key like any other.
  t.console.trapOn(false);
  t.fromNow();
  t.press("F1");
  EXPECT_EQ(std::vector<std::string>{"F1"}, drain(t));
  EXPECT_EQ(1, runs);
}

TEST(F1Trap, ServedWhileWaitingForTime) {
  // A timed wait (an element of Morse, a delay) is a step at which the handler runs.
  TestStation t;
  int runs = 0;
  t.console.trapKey([&] { ++runs; });
  t.console.trapOn(true);
  t.pause(milliseconds(5));
  t.press("F1");
  t.run([&](core::Station& st) { st.console.waitUntil(st.console.clock().now() + milliseconds(50)); });
  EXPECT_EQ(1, runs);
  EXPECT_TRUE(t.frontend.empty());
  Key left = Key::character('x');
  t.run([&](core::Station& st) { left = st.console.pollKey(); });
  EXPECT_TRUE(left.none());
}

TEST(F1Trap, PressesDoNotNest) {
  TestStation t;
  int runs = 0, depth = 0, deepest = 0;
  t.console.trapKey([&] {
    ++runs;
    deepest = std::max(deepest, ++depth);
    // The handler itself waits, and so checks events, while a second F1 arrives.
    t.console.waitUntil(t.clock.now() + milliseconds(100));
    --depth;
  });
  t.console.trapOn(true);
  t.press("F1");
  t.pause(milliseconds(30));
  t.press("F1");  // during the handler: dropped
  t.pause(milliseconds(200));
  t.press("F1");  // after it: runs it again
  t.type("Z");
  EXPECT_EQ(std::vector<std::string>{"Z"}, drain(t));
  EXPECT_EQ(2, runs);
  EXPECT_EQ(1, deepest);
}

TEST(F1Trap, AHandlerThatThrowsDoesNotDisarmTheTrap) {
  TestStation t;
  int runs = 0;
  t.console.trapKey([&] {
    if (++runs == 1) throw std::runtime_error("fault in the handler");
  });
  t.console.trapOn(true);
  t.press("F1");
  EXPECT_THROW(t.run([&](core::Station& st) { st.console.waitKey(); }), std::runtime_error);
  t.fromNow();
  t.press("F1");
  t.type("K");
  EXPECT_EQ(std::vector<std::string>{"K"}, drain(t));
  EXPECT_EQ(2, runs);
}

}  // namespace
}  // namespace velkar::platform
