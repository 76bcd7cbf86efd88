// The custom CQ and memory editors: what each entry or key stores, the screens, and a
// text with a double quote on its way from the editor to cw.dat and back.
#include "settings/text_editors.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config_file.h"
#include "support/station_fixture.h"

namespace velkar::settings {
namespace {

using testing::TestStation;

/// The centred form of a text as printCentered writes it.
std::string centred(const std::string& text) { return std::string(39 - text.size() / 2, ' ') + text; }

// --- Custom CQ --------------------------------------------------------------------

TEST(CustomCqEditor, EntriesAndWhatTheyStore) {
  // The cases hold expected texts as const char*, so this string has to outlive them; the c_str()
  // of a temporary would dangle once the table was built.
  const std::string long400(400, 'E');
  const char* kLong400 = long400.c_str();
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* stored;
  };
  // ENTER follows each line of a case, so an entry that is asked again needs a second line: "tu,
  // 73" is refused and "tu 73" is what gets stored. An empty line is ENTER alone.
  const Case cases[] = {
      {"lower-case c clears", {"c"}, ""},
      {"lower-case q keeps the text", {"q"}, "CQ TEST"},
      {"an empty entry clears", {""}, ""},
      {"lower case is stored upper case", {"cq de w1aw k"}, "CQ DE W1AW K"},
      {"blanks at both ends are dropped", {"   qrl?  "}, "QRL?"},
      {"a comma outside quotes is asked again", {"tu, 73", "tu 73"}, "TU 73"},
      {"a comma inside quotes is kept, the quotes are not", {"\"tu, 73\""}, "TU, 73"},
      {"CQ with more than C is a text", {"cq"}, "CQ"},
      {"brackets and backslashes are kept as typed", {"cq [ \\kn"}, "CQ [ \\KN"},
      {"a text of 400 characters is kept whole", {std::string(400, 'e')}, kLong400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    // A text is there beforehand, so that clearing it (an empty result) and keeping it (CQ TEST)
    // can be told apart.
    t.st.state.settings.customCqText = "CQ TEST";
    for (const auto& line : c.lines) {
      t.type(line);
      t.press("ENTER");
    }
    core::After after = core::After::Stay;
    // run gives false when the editor wants more keys than the case has, so an entry refused by
    // mistake stops the test here.
    ASSERT_TRUE(t.run([&](core::Station& st) { after = editCustomCq(st); }));
    EXPECT_EQ(core::After::Redraw, after);
    EXPECT_EQ(c.stored, t.st.state.settings.customCqText);
  }
}

TEST(CustomCqEditor, ScreenShowsThePresentText) {
  TestStation t;
  t.st.state.settings.customCqText = "CQ CQ DE N0CALL";
  // With no key scripted, the editor's first wait for input ends the script: run gives false, and
  // the screen stays as drawn up to the prompt.
  EXPECT_FALSE(t.run([](core::Station& st) { editCustomCq(st); }));
  const std::string rule(78, '=');
  EXPECT_EQ((std::vector<std::string>{
                centred("INPUT CUSTOM CQ FORMAT"), "", "PRESENT TEXT:", rule, "", "CQ CQ DE N0CALL", "", rule, "", "",
                centred("Input text for custom CQ (<C> to clear, <Q> for no change...."), "", "?"}),
            [&] {
              std::vector<std::string> rows;
              // Thirteen rows, one for each expected entry. trimmedRow drops only trailing blanks,
              // so the centred lines are checked for their column too: the 22-character title must
              // begin after 39 - 11 = 28 blanks.
              for (int r = 7; r <= 19; ++r) rows.push_back(t.trimmedRow(r));
              return rows;
            }());
}

TEST(CustomCqEditor, DoubleQuoteReachesTheFileAsAnApostropheAndReadsBack) {
  // A double quote inside a stored text would end the item early in cw.dat; SAVE writes
  // it as an apostrophe, so all ten settings read back.
  TestStation t;
  auto& s = t.st.state;
  // The other settings get distinct values, because an item that ended early would spoil what is
  // read after it. The blank at the end of the call must survive as well.
  s.settings.myCall = "N0CALL ";
  s.settings.memory1Text = "TNX FER CALL";
  s.settings.weightText = "0.75";
  s.settings.delayCount = 6123;
  t.type("say \"hi\" k");
  t.press("ENTER");
  ASSERT_TRUE(t.run([](core::Station& st) { editCustomCq(st); }));
  EXPECT_EQ("SAY \"HI\" K", s.settings.customCqText);

  core::saveConfig(s.settings);
  // A new state, so that the values checked below come from the file and not from the settings
  // just saved.
  core::ProgramState back;
  back.settings = core::readConfig();
  EXPECT_EQ("SAY 'HI' K", back.settings.customCqText);
  EXPECT_EQ("N0CALL ", back.settings.myCall);
  EXPECT_EQ("TNX FER CALL", back.settings.memory1Text);
  EXPECT_EQ("", back.settings.memory2Text);
  EXPECT_EQ("0.75", back.settings.weightText);
  EXPECT_EQ(6123, back.settings.delayCount);
}

// --- Memories ---------------------------------------------------------------------

TEST(MemoryEditor, KeysAndWhatTheyStore) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    const char* stored;
    int beeps;
  };
  // Each key is pressed by name; single characters are typed as they are.
  const Case cases[] = {
      {"F1 with nothing typed leaves the memory", {"F1"}, "OLD TEXT", 0},
      {"F1 after typing stores the text upper case", {"c", "q", "F1"}, "CQ", 0},
      {"an arrow key acts like F1", {"t", "u", "UP"}, "TU", 0},
      {"another function key acts like F1", {"7", "3", "F10"}, "73", 0},
      {"* clears even after typing", {"a", "b", "*"}, "", 0},
      {"BACK beeps and removes the last character", {"a", "b", "BACK", "c", "F1"}, "AC", 1},
      {"BACK with nothing typed only beeps", {"BACK", "F1"}, "OLD TEXT", 1},
      {"ENTER is stored as a carriage return", {"a", "ENTER", "b", "F1"}, "A\rB", 0},
      {"brackets and prosigns are stored as typed", {"[", "\\", "k", "n", "F1"}, "[\\KN", 0},
  };
  // The nine cases run for both memories, 18 runs, each on a new station so that no keys, beeps or
  // texts carry over.
  for (int memory : {1, 2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", memory " + std::to_string(memory));
      TestStation t;
      auto& s = t.st.state;
      std::string& stored = memory == 1 ? s.settings.memory1Text : s.settings.memory2Text;
      // The memory not being edited holds its own text, so a store into the wrong one shows up.
      std::string& other = memory == 1 ? s.settings.memory2Text : s.settings.memory1Text;
      stored = "OLD TEXT";
      other = "OTHER";
      for (const auto& k : c.keys) t.press(k);
      core::After after = core::After::Stay;
      ASSERT_TRUE(t.run([&](core::Station& st) { after = editMemory(st, memory); }));
      EXPECT_EQ(core::After::Redraw, after);
      EXPECT_EQ(c.stored, stored);
      EXPECT_EQ("OTHER", other);
      // For a, b, BACK, c, F1 the b goes with one beep and c follows the a, giving AC. With
      // nothing typed BACK still beeps once, and F1 then leaves OLD TEXT.
      EXPECT_EQ(c.beeps, t.sidetone.beeps);
      // The editor gives the whole screen back.
      EXPECT_FALSE(s.screen.keyboardModeActive);
      EXPECT_EQ(1, t.console.screen().windowTop());
      EXPECT_EQ(25, t.console.screen().windowBottom());
    }
  }
}

TEST(MemoryEditor, ScreensAndTheTextWindow) {
  struct Case {
    int memory;
    const char* title;
    const char* heading;
    const char* prompt;
  };
  const Case cases[] = {
      {1, "LOAD MEMORY 1", "CURRENT TEXT FOR MEMORY 1", "Key new text for Memory 1 (<*> to clear or <F1> to quit)..."},
      {2, "LOAD MEMORY 2", "CURRENT MEMORY 2 TEXT", "Key new text for Memory 2 (<*> to clear or <F1> to quit)..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TestStation t;
    (c.memory == 1 ? t.st.state.settings.memory1Text : t.st.state.settings.memory2Text) = "QRL?";
    t.type("ab");
    t.press("BACK");
    // No F1 is scripted, so the editor is still open when the script ends, and the checks below
    // see its screen and text window before they are given back.
    EXPECT_FALSE(t.run([&](core::Station& st) { editMemory(st, c.memory); }));
    const std::string rule(76, '=');
    std::vector<std::string> rows;
    for (int r = 7; r <= 17; ++r) rows.push_back(t.trimmedRow(r));
    EXPECT_EQ((std::vector<std::string>{centred(c.title), "", rule, centred(c.heading), "", "QRL?", "", rule, "",
                                        centred(c.prompt), ""}),
              rows);
    // While it is open, typing happens in rows 21 to 25 as in keyboard mode.
    EXPECT_TRUE(t.st.state.screen.keyboardModeActive);
    EXPECT_EQ(21, t.console.screen().windowTop());
    // BACK took the b away; the A that is left shows that the echo is upper case, not just the
    // stored text.
    EXPECT_EQ("A", t.trimmedRow(21));
    EXPECT_EQ("", t.trimmedRow(22));
  }
}

}  // namespace
}  // namespace velkar::settings
