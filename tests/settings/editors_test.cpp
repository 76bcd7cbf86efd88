// The setting editors as the operator uses them: the call fields typed in place, the
// speed and pitch fields, the weighting screen and the port screen.
#include "settings/editors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/config_file.h"
#include "morse/sender.h"
#include "screen/main_screen.h"
#include "support/station_fixture.h"

namespace velkar::settings {
namespace {

using namespace std::chrono_literals;
using testing::TestStation;

// --- Call fields -----------------------------------------------------------------

enum class Field { MyCall, Worked };

// One row of the table. The characters of typed go in first, then each name in keys as a key
// press, so a row can put an editing key after the text. The string in stored is compared whole,
// trailing blank included.
struct CallCase {
  const char* name;
  Field field;
  const char* typed;              // typed first
  std::vector<std::string> keys;  // then pressed by name
  const char* stored;
  int beeps;
};

// Each row runs on a new TestStation, so beeps and calls from one row cannot leak into the next.
// In the overflow row A to J fill the ten places, K empties the field without being kept, and L
// starts it again, which leaves "L " and no beep.
TEST(CallFields, StoreWhatWasTyped) {
  const CallCase cases[] = {
      {"a lower-case call is stored upper case with its blank", Field::MyCall, "w1aw", {"ENTER"}, "W1AW ", 0},
      {"an empty field stores EMPTY and the old call is gone", Field::MyCall, "", {"ENTER"}, "EMPTY ", 0},
      {"an empty working field stores QRZ", Field::Worked, "", {"ENTER"}, "QRZ ", 0},
      {"ten characters fit", Field::MyCall, "ABCDEFGHIJ", {"ENTER"}, "ABCDEFGHIJ ", 0},
      {"the 11th character empties the field, the next starts anew", Field::Worked, "ABCDEFGHIJKL", {"ENTER"}, "L ", 0},
      {"BACK on an empty field beeps and it stays empty", Field::MyCall, "", {"BACK", "ENTER"}, "EMPTY ", 1},
      {"BACK beeps and removes the last character", Field::Worked, "W1AW", {"BACK", "ENTER"}, "W1A ", 1},
      {"function keys, arrows and + change nothing",
       Field::MyCall,
       "K1",
       {"F2", "UP", "+", "HOME", "F12", "ENTER"},
       "K1 ",
       0},
      {"blanks, digits and punctuation are taken as typed", Field::MyCall, "dl/k1 p", {"ENTER"}, "DL/K1 P ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    // The old call gives the empty rows their meaning: "EMPTY " can be there afterwards only if
    // the editor wrote over "N0CALL ".
    t.st.state.settings.myCall = "N0CALL ";
    t.type(c.typed);
    for (const auto& k : c.keys) t.press(k);
    // Stay differs from the expected Redraw, so the check below fails unless the editor's own
    // return value arrived here.
    core::After after = core::After::Stay;
    // The keys are queued beforehand and run plays them to the editor. It gives true when the
    // editor returned by itself; the tests that expect false let the keys run out while the editor
    // is still waiting.
    ASSERT_TRUE(
        t.run([&](core::Station& st) { after = c.field == Field::MyCall ? editMyCall(st) : editWorkedCall(st); }));
    EXPECT_EQ(core::After::Redraw, after);
    EXPECT_EQ(c.stored, c.field == Field::MyCall ? t.st.state.settings.myCall : t.st.state.contact.workedCall);
    // Rows with 0 matter too: a beep on an ignored function key or on the overflowing 11th
    // character would fail here.
    EXPECT_EQ(c.beeps, t.sidetone.beeps);
  }
}

// No ENTER is sent, so run gives false and the row is seen in the middle of the edit.
TEST(CallFields, EditInPlaceOverTheOldValue) {
  // The field is blanked for ten columns and shows the text as it is typed.
  TestStation t;
  t.st.state.settings.myCall = "LONGCALL12 ";
  // The main screen must be drawn first, or there would be no old call on row 4 for the editor to
  // blank.
  screen::drawMainScreen(t.st);
  t.type("w1");
  EXPECT_FALSE(t.run([](core::Station& st) { editMyCall(st); }));
  // The label takes 13 columns and W1 two more. The ten blanks after it cover the rest of
  // LONGCALL12; without the blanking, "NGCALL12" would still stand behind the new text.
  EXPECT_EQ("     Mycall: W1          ", t.row(4).substr(0, 25));
}

TEST(CallFields, KeyThatWakesTheBlankedScreenIsNotStored) {
  // After 350 idle seconds the screen blanks; the waking key (here ENTER, which would
  // otherwise come back raw as a carriage return) neither ends nor enters the field.
  TestStation t;
  // 400 s is past the 350 s limit, so the first ENTER meets a dark screen and the second one ends
  // the field. Had the first ended it, the stored call would be "EMPTY " and k1 would never have
  // been read.
  t.pause(400s);
  t.press("ENTER");
  t.type("k1");
  t.press("ENTER");
  ASSERT_TRUE(t.run([](core::Station& st) { editMyCall(st); }));
  EXPECT_EQ("K1 ", t.st.state.settings.myCall);
  EXPECT_TRUE(t.st.state.screen.displayOn);
}

TEST(WorkedCallEditor, NotesTheContactAndGoesToKeyboardMode) {
  TestStation t;
  auto& s = t.st.state;
  t.type("k1abc");
  t.press("ENTER");
  ASSERT_TRUE(t.run([](core::Station& st) { editWorkedCall(st); }));
  EXPECT_EQ("K1ABC ", s.contact.workedCall);
  // The call to check is kept without the trailing blank that the working call carries.
  EXPECT_EQ("K1ABC", s.contact.callToCheck);
  EXPECT_TRUE(s.contact.callCheckPending);
  EXPECT_EQ("12:00", s.contact.qsoStartTime);  // the virtual clock starts at 12:00 UTC on 06-15-2026
  EXPECT_EQ("06-15-26", s.contact.qsoStartDate);
  EXPECT_EQ(13, s.screen.selectedCell);
}

// The presets differ from what a typed call would leave: the flag would turn true and the start
// would become 12:00 on 06-15-26. Any unwanted update on the empty path therefore shows. The
// working call and the selected cell do change, as they do for a typed call.
TEST(WorkedCallEditor, EmptyFieldKeepsThePendingCheckAndStartTime) {
  TestStation t;
  auto& s = t.st.state;
  s.contact.workedCall = "W1AW ";
  s.contact.callToCheck = "W1AW";
  s.contact.callCheckPending = false;
  s.contact.qsoStartTime = "09:30";
  s.contact.qsoStartDate = "01-02-26";
  t.press("ENTER");
  ASSERT_TRUE(t.run([](core::Station& st) { editWorkedCall(st); }));
  EXPECT_EQ("QRZ ", s.contact.workedCall);
  EXPECT_EQ("W1AW", s.contact.callToCheck);
  EXPECT_FALSE(s.contact.callCheckPending);
  EXPECT_EQ("09:30", s.contact.qsoStartTime);
  EXPECT_EQ("01-02-26", s.contact.qsoStartDate);
  EXPECT_EQ(13, s.screen.selectedCell);
}

// --- Speed and pitch ---------------------------------------------------------------

TEST(NumberFields, ClampAndRoundHalfUp) {
  // The flag speed chooses both the editor that is run and the setting that is compared.
  struct Case {
    const char* name;
    bool speed;
    const char* typed;
    int stored;
  };
  // Rounding goes to the nearest whole number with halves up: 799.4 gives 799 and 799.5 gives 800.
  // Values outside the range end at the nearer limit, so 75 becomes 60 and 2000 becomes 1200,
  // while an empty answer lands on the lower limit, 5 for speed and 400 for pitch.
  const Case cases[] = {
      {"speed 14.5 rounds up", true, "14.5", 15},     {"speed above 60 is 60", true, "75", 60},
      {"an empty speed is 5", true, "", 5},           {"pitch 799.4 rounds down", false, "799.4", 799},
      {"pitch 799.5 rounds up", false, "799.5", 800}, {"pitch above 1200 is 1200", false, "2000", 1200},
      {"an empty pitch is 400", false, "", 400},      {"a negative pitch is 400", false, "-5", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    t.type(c.typed);
    t.press("ENTER");
    core::After after = core::After::Stay;
    ASSERT_TRUE(t.run([&](core::Station& st) { after = c.speed ? editSpeed(st) : editSidetoneHz(st); }));
    EXPECT_EQ(core::After::Redraw, after);
    EXPECT_EQ(c.stored, c.speed ? t.st.state.settings.speedWpm : t.st.state.settings.sidetoneHz);
  }
}

TEST(NumberFields, AskAtTheFieldAndAgainAfterText) {
  // The old value is blanked, "? " shows at the field, and a word is refused.
  TestStation t;
  // A four-digit pitch makes the old text seven columns wide, longer than the "? abc" that
  // replaces it, so leftovers would be visible.
  t.st.state.settings.sidetoneHz = 1000;
  screen::drawMainScreen(t.st);
  // Confirms that the old value really stands at index 69 before the edit; otherwise the blanking
  // check below would prove nothing.
  EXPECT_EQ("1000 Hz", t.row(6).substr(69, 7));
  t.type("abc");
  t.press("ENTER");
  t.type("700");
  t.press("ENTER");
  ASSERT_TRUE(t.run([](core::Station& st) { editSidetoneHz(st); }));
  // The prompt starts at index 68, one column before the old number. The row is trimmed and must
  // end after abc, so the old "Hz" at 74 and 75 has to be gone as well.
  EXPECT_EQ("? abc", t.trimmedRow(6).substr(68));
  EXPECT_EQ("Redo from start", t.trimmedRow(7));
  // After a refusal the question is asked again at the left edge, on the row below the message,
  // and no longer at the field.
  EXPECT_EQ("? 700", t.row(8).substr(0, 5));
  EXPECT_EQ(700, t.st.state.settings.sidetoneHz);
}

// --- Weighting -------------------------------------------------------------------

TEST(WeightEditor, AnswersAndTheirTexts) {
  struct Case {
    const char* answer;
    double factor;
    const char* text;
  };
  // Unlike the number fields, this editor does not ask again after a word: "abc" and an empty
  // answer both give the lower limit 0.5, and 2 is held to the upper limit 1.5.
  const Case cases[] = {
      {"q", 1.25, "1.25"},  // no change
      {"Q", 1.25, "1.25"},    {"", 0.5, "0.5"}, {"abc", 0.5, "0.5"},      {"2", 1.5, "1.5"}, {".8", 0.8, "0.8"},
      {"0.75", 0.75, "0.75"}, {"1", 1, "1"},    {"1.1 more", 1.1, "1.1"},  // the leading number counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("answer \"") + c.answer + "\"");
    TestStation t;
    auto& s = t.st.state;
    // No other answer in the table leads to 1.25, so the two quit rows can be told apart from a
    // stored answer.
    s.settings.weightFactor = 1.25;
    s.settings.weightText = "1.25";
    t.type(c.answer);
    t.press("ENTER");
    core::After after = core::After::Stay;
    ASSERT_TRUE(t.run([&](core::Station& st) { after = editWeight(st); }));
    EXPECT_EQ(core::After::Redraw, after);
    // Compared with a few units of tolerance in the last place, since 0.8 and 1.1 have no exact
    // binary form.
    EXPECT_DOUBLE_EQ(c.factor, s.settings.weightFactor);
    EXPECT_EQ(c.text, s.settings.weightText);
  }
}

TEST(WeightEditor, NewFactorWeightsTheNextSending) {
  // 14 WPM at delayCount 6000: a unit of 514 iterations. Weight 1.5 makes the dit 771 and
  // the gap after it 257, so a dit and its gap still take two units.
  TestStation t;
  auto& s = t.st.state;
  t.type("1.5");
  t.press("ENTER");
  ASSERT_TRUE(t.run([](core::Station& st) { editWeight(st); }));
  EXPECT_EQ("1.5", s.settings.weightText);
  s.sendBuffer = "I";
  morse::sendText(t.st);
  const auto iterations = testing::edgeIterations(t.keyEdges());
  // Must stop the test when there are fewer intervals, because the next line reads up to begin() +
  // 3.
  ASSERT_GE(iterations.size(), 3u);
  EXPECT_EQ((std::vector<long>{771, 257, 771}), std::vector<long>(iterations.begin(), iterations.begin() + 3));
}

TEST(WeightEditor, ScreenShowsTheCurrentFactorAndThePrompt) {
  TestStation t;
  // The factor itself is left alone, so row 10 has to follow weightText and not a fresh formatting
  // of the number.
  t.st.state.settings.weightText = "0.75";
  EXPECT_FALSE(t.run([](core::Station& st) { editWeight(st); }));
  EXPECT_EQ(31, static_cast<int>(t.row(7).find("WEIGHTING SELECT")));  // centred: column 32
  EXPECT_EQ("Current weight factor = 0.75", t.trimmedRow(10));
  EXPECT_EQ("New weight factor (0.50 to 1.50) or <Q> to quit?", t.trimmedRow(13));
}

// Trailing zeros and a bare decimal point are dropped, so 1 stays "1" and not "1.0". Longer
// fractions are rounded: 1.2345678 becomes "1.234568".
TEST(WeightEditor, TextForm) {
  struct Case {
    double factor;
    const char* text;
  };
  for (const Case c : {Case{0.5, "0.5"}, Case{0.75, "0.75"}, Case{1, "1"}, Case{1.25, "1.25"}, Case{1.5, "1.5"},
                       Case{0.8125, "0.8125"}, Case{1.2345678, "1.234568"}})
    EXPECT_EQ(c.text, core::weightTextFor(c.factor)) << c.factor;
}

// --- Port ------------------------------------------------------------------------

/// A port that records what was done to it; its control register reads back `control`.
class RecordingPort final : public platform::PortBackend {
 public:
  void write(int offset, std::uint8_t value) override {
    // to_string takes the byte as a number, so a write of 0 to offset 2 is logged as "w2=0" and
    // not as a character.
    log.push_back("w" + std::to_string(offset) + "=" + std::to_string(value));
  }
  // Answers with the preset value whatever was written before, which lets a test tell values taken
  // from the reading from values taken from the write.
  std::uint8_t read(int offset) override {
    log.push_back("r" + std::to_string(offset));
    return control;
  }
  // Leaves no entry in the log, so a release cannot disturb a comparison of the exact sequence of
  // reads and writes.
  void release() override {}
  std::string describe() const override { return "recording"; }
  std::vector<std::string> log;
  std::uint8_t control = 0x25;
};

TEST(PortScreen, KeysChooseTheBase) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int base;
  };
  // Bases are decimal here: 956 is 3BCh, 888 is 378h and 632 is 278h. The quit row expects 888,
  // the base the station starts with. In the last row the five ignored keys must leave the screen
  // waiting for the 3.
  const Case cases[] = {
      {"1 is 3BCh", {"1"}, 956},
      {"3 is 278h", {"3"}, 632},
      {"lower-case q quits with no change", {"q"}, 888},
      {"other keys are ignored", {"x", "4", "F1", "ENTER", "UP", "3"}, 632},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    for (const auto& k : c.keys) t.press(k);
    core::After after = core::After::Stay;
    ASSERT_TRUE(t.run([&](core::Station& st) { after = selectPort(st); }));
    EXPECT_EQ(core::After::Redraw, after);
    EXPECT_EQ(c.base, t.st.state.settings.portBase);
    // The control port follows the base on each path, for example 956 + 2 = 958, and it must also
    // be right after quitting.
    EXPECT_EQ(c.base + 2, t.st.state.port.controlPort);
    // In this table 888 comes from the quit row alone, and quitting must not touch the port at
    // all.
    if (c.base == 888) {
      EXPECT_TRUE(t.traceTexts().empty());
    } else {
      char up[16];
      std::snprintf(up, sizeof up, "out %X 00", c.base);
      // The first access after a choice writes 0 to the new base, for example "out 3BC 00". With
      // an empty trace, at throws and the test fails instead of reading past the end.
      EXPECT_EQ(up, t.traceTexts().at(0));
    }
  }
}

TEST(PortScreen, ChoosingTheSamePortAgainStillPreparesIt) {
  // 378h is chosen while already in use: the key line is written up, the control
  // register written 0 and read back, and the receive values follow the reading.
  TestStation t;
  auto port = std::make_unique<RecordingPort>();
  // Taken before the move, because bind takes over the unique_ptr and port is null afterwards; the
  // log is read through this pointer.
  RecordingPort* rec = port.get();
  t.ports.bind(0x378, std::move(port));
  auto& s = t.st.state;
  // Zeroed so that the values checked at the end can come only from selectPort.
  s.port.controlBit0Clear = 0;
  s.port.controlBit0Set = 0;
  t.press("2");
  ASSERT_TRUE(t.run([](core::Station& st) { selectPort(st); }));
  // The order is part of the check: the key line goes up before the control register is touched,
  // and the reading comes after the write.
  EXPECT_EQ((std::vector<std::string>{"w0=0", "w2=0", "r2"}), rec->log);
  // The reading 0x25 has bit 0 set; clearing it gives 0x24 and setting it leaves 0x25. The 0
  // written just before plays no part.
  EXPECT_EQ(0x24, s.port.controlBit0Clear);
  EXPECT_EQ(0x25, s.port.controlBit0Set);
  EXPECT_EQ(890, s.port.controlPort);
}

TEST(PortScreen, ScreenListsTheChoicesInOneColumn) {
  TestStation t;
  // A base other than the starting 888, so the heading must come from the current setting.
  t.st.state.settings.portBase = 632;
  EXPECT_FALSE(t.run([](core::Station& st) { selectPort(st); }));
  // Centred text starts at 39 less half its length, halves rounded down: 11 characters give 39 - 5
  // = 34, the 19 of the next line give 30, and the 23 of the closing prompt give 28.
  EXPECT_EQ("PORT SELECT", t.trimmedRow(7).substr(34));
  EXPECT_EQ("Current port = 278h", t.trimmedRow(9).substr(30));
  const char* choices[] = {"<1> Port = 3BCh", "<2> Port = 378h", "<3> Port = 278h", "<Q>uit With No Change"};
  // The choices stand on rows 12, 14, 16 and 18 and share index 26, so they line up at the left
  // although their lengths differ.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(choices[i], t.trimmedRow(12 + 2 * i).substr(26)) << choices[i];
  EXPECT_EQ("Enter desired option...", t.trimmedRow(20).substr(28));
}

}  // namespace
}  // namespace velkar::settings
