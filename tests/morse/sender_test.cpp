// Text sending: what reaches the key line for blanks, prosigns and odd characters, the
// window of unsent text, keys typed ahead while sending, and the F1 abort.
#include "morse/sender.h"

#include <gtest/gtest.h>

#include "morse/timing.h"
#include "screen/keyboard_mode.h"
#include "support/station_fixture.h"

namespace velkar::morse {
namespace {

using namespace std::chrono_literals;
using testing::decodeTrace;
using testing::edgeIterations;
using testing::TestStation;

/// Unit 100 iterations (1/60 s): 12 WPM at delayCount 1000. Window rows 21-25.
void prepare(TestStation& t, const std::string& text) {
  auto& s = t.st.state;
  s.settings.speedWpm = 12;
  s.settings.delayCount = 1000;
  t.st.screen().setWindow(21, 25);
  s.sendBuffer = text;
}

std::string sent(const TestStation& t) {
  return decodeTrace(t.keyEdges(), morse::keyingOf(t.st.state).timing.unitCount / 6000.0);
}

/// Schedules a named key `ms` milliseconds after the start (calls in increasing order).
void keyAt(TestStation& t, int ms, const std::string& name) {
  t.frontend.at(t.clock.now() + std::chrono::milliseconds(ms), testing::namedKey(name));
}

/// Binds F1 to the abort handler, as keyboard mode does.
void armAbort(TestStation& t) {
  t.console.trapKey([&t] { abortSending(t.st); });
  t.console.trapOn(true);
}

TEST(SendText, CharactersBlanksAndProsigns) {
  // Decoded text, and the whole time taken in units (which shows every gap, sent or not).
  struct Case {
    const char* name;
    const char* text;
    const char* decoded;
    double units;
  };
  const Case cases[] = {
      {"a leading blank is 4 units of silence, two blanks 4 each", " E  E", "E E", 4 + 5 + 4 + 4 + 5},
      {"a prosign at the end is one run-together character", "E\\KN", "E\\KN", 5 + 19},
      {"the placeholder blank of a prosign is never sent", "\\ARE", "\\ARE", 17 + 5},
      {"a backslash and one letter at the end: the letter alone", "E\\T", "ET", 5 + 7},
      {"a lone trailing backslash sends nothing", "E\\", "E", 5},
      {"a lower-case letter is a marker joining the next two", "EeANT", "EPT", 5 + 15 + 7},
      {"lower-case letters after a marker add no elements", "\\aS", "S", 9},
      {"a blank after a marker adds no elements", "\\ K", "K", 13},
      {"the vertical bar is a marker", "|AR", "\\AR", 17},
      {"a code above 127 is a marker",
       "\x80"
       "AN",
       "P", 15},
      {"a control character sends nothing and makes no gap", "E\x01T", "ET", 5 + 7},
      {"a character without a code sends its character gap", "!E", "E", 3 + 5},
      {"an empty text keys nothing", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    prepare(t, c.text);
    EXPECT_TRUE(t.run(sendText));
    EXPECT_EQ(c.decoded, sent(t));
    EXPECT_EQ(c.units, t.pacer.iterations() / 100);
    EXPECT_EQ("", t.st.state.sendBuffer);
  }
}

TEST(SendText, ProsignElementsAreOneUnitApart) {
  TestStation t;
  prepare(t, "\\SK");
  sendText(t.st);
  EXPECT_EQ((std::vector<long>{100, 100, 100, 100, 100, 100, 300, 100, 100, 100, 300}), edgeIterations(t.keyEdges()));
}

TEST(SendText, WindowShowsTheUnsentTextAndKeysTypedAhead) {
  // Keys typed during P show after the next character (A) and go out after the text.
  TestStation t;
  prepare(t, "PARIS");
  std::vector<std::string> shown;
  t.console.trapKey([&] { shown.push_back(t.trimmedRow(21)); });  // F1 as a probe here
  t.console.trapOn(true);
  keyAt(t, 10, "a");
  keyAt(t, 20, "b");
  keyAt(t, 100, "F1");  // P: 0-250 ms
  keyAt(t, 300, "F1");  // A: 250-400 ms
  keyAt(t, 450, "F1");  // R: 400-583 ms
  EXPECT_TRUE(t.run(sendText));
  EXPECT_EQ((std::vector<std::string>{"PARIS", "ARIS", "RISAB"}), shown);
  EXPECT_EQ("PARISAB", sent(t));
  EXPECT_EQ("", t.trimmedRow(21));
}

TEST(SendText, TypeAhead) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<const char*> keys;
    const char* decoded;
  };
  const Case cases[] = {
      {"[ is KN and a word gap", "E", {"[", "T"}, "E\\KN T"},
      {"] { } likewise", "E", {"]", "{", "}", "T"}, "E\\SK \\AR \\AS T"},
      {"| typed ahead is no prosign: the bar is dropped unsent", "E", {"|", "T"}, "ET"},
      {"backspace eats the text's own end, one per character sent", "PARIS", {"BACK", "BACK", "BACK"}, "PAR"},
      {"an arrow key adds the character of its scan code", "E", {"UP"}, "EH"},
      {"ENTER goes in and sends nothing", "E", {"ENTER", "T"}, "ET"},
      {"a blank typed ahead is a word gap", "E", {" ", "T"}, "E T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    prepare(t, c.text);
    int ms = 0;
    for (const char* k : c.keys) keyAt(t, ms += 5, k);
    EXPECT_TRUE(t.run(sendText));
    EXPECT_EQ(c.decoded, sent(t));
    EXPECT_EQ("", t.st.state.sendBuffer);
  }
}

TEST(SendText, AKeyAfterTheGapKeepsItsFirstElement) {
  // Keyboard mode at unit 100: E takes 500 iterations. The second E arrives 0, 2 or 5 ms
  // after the first one's character gap ended, while the sender is idle; its dit is
  // timed from its own key-down, so both dits hold exactly 100 and the silence between
  // them is the gap plus the idle time.
  for (const int idleMs : {0, 2, 5}) {
    SCOPED_TRACE(idleMs);
    TestStation t;
    prepare(t, "");
    const auto first = t.clock.now() + 10ms;
    t.frontend.at(first, platform::Key::character('E'));
    t.frontend.at(first + 83333333ns + std::chrono::milliseconds(idleMs),
                  platform::Key::character('E'));  // 500 iterations on
    t.frontend.at(first + 300ms, testing::namedKey("UP"));
    EXPECT_TRUE(t.run([](core::Station& st) { screen::keyboardMode(st); }));
    const auto spans = edgeIterations(t.keyEdges());
    ASSERT_EQ(3u, spans.size());
    EXPECT_EQ(100, spans[0]);
    EXPECT_EQ(100, spans[2]);
    EXPECT_EQ(400 + idleMs * 6, spans[1]);
  }
}

TEST(AbortSending, DuringTheDahOfT) {
  // The dah keeps its timing with the key already up; nothing more is sent, no word gap.
  TestStation t;
  prepare(t, "TE");
  t.st.state.settings.sidetoneOn = true;
  armAbort(t);
  keyAt(t, 20, "F1");  // the dah lasts 50 ms
  EXPECT_TRUE(t.run(sendText));
  EXPECT_EQ((std::vector<std::string>{"tone 800 50", "out 378 01", "out 378 00", "out 378 00", "tone 800 0"}),
            t.traceTexts());
  const auto& e = t.trace.events;
  EXPECT_EQ(20ms, e[2].time - e[1].time);
  EXPECT_EQ(50ms, e[3].time - e[1].time);
  EXPECT_EQ(3 + 1 + 3, t.pacer.iterations() / 100);
  EXPECT_EQ("", t.st.state.sendBuffer);
}

TEST(AbortSending, FinishesTheCharacterAndDropsWaitingKeys) {
  TestStation t;
  prepare(t, "AB");
  armAbort(t);
  keyAt(t, 2, "X");
  keyAt(t, 5, "F1");  // during the dit of A
  EXPECT_TRUE(t.run(sendText));
  EXPECT_EQ("A", sent(t));
  // Released at once at 5 ms (30 iterations); the dah of A is keyed as usual.
  EXPECT_EQ((std::vector<long>{30, 170, 300}), edgeIterations(t.keyEdges()));
  EXPECT_EQ("", t.trimmedRow(21));
}

TEST(AbortSending, AtTheEndOfACharacterLeavesTheWindowClear) {
  // F1 exactly as the gap after A ends (150 ms); a second F1 looks at the window during
  // the blank the abort left, which is sent as a word gap: the rest is not shown again.
  TestStation t;
  prepare(t, "ABC");
  std::vector<std::string> shown;
  t.console.trapKey([&] {
    if (t.st.state.sendBuffer == "BC") abortSending(t.st);
    else shown.push_back(t.trimmedRow(21));
  });
  t.console.trapOn(true);
  keyAt(t, 150, "F1");
  keyAt(t, 170, "F1");
  EXPECT_TRUE(t.run(sendText));
  EXPECT_EQ("A", sent(t));
  EXPECT_EQ(std::vector<std::string>{""}, shown);
  EXPECT_EQ("", t.trimmedRow(21));
}

}  // namespace
}  // namespace velkar::morse
