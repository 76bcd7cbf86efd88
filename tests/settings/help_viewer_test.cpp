// The help menu and its topic views from a small cwhelp.dat, the views that have no
// section to show, and the station's own cwhelp.dat.
#include "settings/help_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/item_reader.h"
#include "core/station_dir.h"
#include "core/text_file.h"
#include "morse/sender.h"
#include "morse/timing.h"
#include "support/station_fixture.h"

namespace velkar::settings {
namespace {

using testing::TestStation;
using testing::writeFile;

// "Speed" first occurs as a body line of Weight; Port shows how items become lines.
constexpr const char* kHelp =
    "Text before the first section is passed over\r\n"
    "Weight\r\nThe weight moves the key.\r\nSpeed\r\nthe view of Speed starts here\r\nEND\r\n"
    "Speed\r\nWords per minute\r\nEND\r\n"
    "Port\r\none, two\r\n\"three, four\"\r\n\r\nend\r\nEND\r\n"
    "Save\r\nEND\r\n"
    "Log QSO\r\nF12 or +\r\nEND\r\n"
    "Mycall\r\nthis section never ends\r\n";

/// Rows 1 to n, trailing blanks removed.
std::vector<std::string> rows(const TestStation& t, int n) {
  std::vector<std::string> out;
  // Screen rows count from 1, so row r ends up at index r - 1 of the result.
  for (int r = 1; r <= n; ++r) out.push_back(t.trimmedRow(r));
  return out;
}

/// The centred form of a text as printCentered writes it.
std::string centred(const std::string& text) { return std::string(39 - text.size() / 2, ' ') + text; }

// The prompt has 37 characters and half of that is taken as 18, so 39 - 18 = 21 blanks stand
// before it.
const std::string kPrompt = centred("Hit any key to return to HELP Menu...");

TEST(HelpMenu, ShowsTheMenuInTextModeAndIgnoresOtherKeys) {
  TestStation t;
  // None of these keys opens a topic or leaves, so the script runs out while the menu is waiting
  // and run gives false.
  for (const char* k : {"F11", "UP", "LEFT", "ENTER", "X"}) t.press(k);
  EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
  EXPECT_EQ(platform::ScreenMode::Text, t.console.screen().mode());
  // The title is 28 blanks and 23 characters, 51 in all, so the cut at 51 drops whatever stands to
  // its right. The ten columns of the date are overwritten with blanks, which keeps the check free
  // of the current day.
  EXPECT_EQ(centred("** HELP FILE OPTIONS **"),
            t.trimmedRow(1).substr(0, 51).replace(0, 10, 10, ' '));                            // the date is at 1-10
  EXPECT_EQ("             <M>ycall             <O>ptions           <Q>uit", t.trimmedRow(4));  // from column 11
  EXPECT_EQ("             <F10>, <Alt+0> or <Esc> Exit HELP     <+> Log QSO", t.trimmedRow(23));
  EXPECT_EQ(centred("Hit indicated key for function..."), t.trimmedRow(25));
}

TEST(HelpMenu, F10OrEscapeLeavesInGraphicsMode) {
  // Alt+0 arrives as F10 from the terminal; Escape also after a topic was viewed.
  const std::vector<std::vector<const char*>> cases = {{"F10"}, {"ESC"}, {"P", "X", "ESC"}};
  for (const auto& keys : cases) {
    // Labels a case by the key that should leave the help.
    SCOPED_TRACE(keys.back());
    TestStation t;
    for (const char* k : keys) t.press(k);
    core::After after = core::After::Stay;
    ASSERT_TRUE(t.run([&](core::Station& st) { after = showHelp(st); }));
    EXPECT_EQ(core::After::Redraw, after);
    // The menu is shown in text mode, so showHelp has to switch back before it returns.
    EXPECT_EQ(platform::ScreenMode::Graphics, t.console.screen().mode());
  }
}

// The search takes the first item equal to the title, even inside another section. In kHelp that
// is the line Speed within Weight, so the view begins there and stops at Weight's END; "Words per
// minute" from the real section is not reached. A help file must therefore not have a title
// standing alone as a body line of an earlier section.
TEST(HelpTopic, TitleIsFoundFirstWhereverItOccurs) {
  TestStation t;
  // The relative name lands in the station's own directory, so the file has to be written after t
  // exists.
  writeFile("cwhelp.dat", kHelp);
  t.press("s");  // lower case works too
  EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
  // The layout of a view: title, a blank row, the body, two blank rows and the prompt. One body
  // line puts the prompt on row 6.
  EXPECT_EQ((std::vector<std::string>{centred("Speed"), "", "the view of Speed starts here", "", "", kPrompt}),
            rows(t, 6));
}

TEST(HelpTopic, TheShippedFileAnswersTheLogbookAndCommandLineKeys) {
  struct Case {
    const char* key;
    const char* title;
    const char* line;
  };
  const Case cases[] = {{"L", "Logbook", "the log as it was before is kept as log.old."},
                        {"-", "Command Line", "  man velkar                 once velkar is installed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TestStation t;
    // Copies the shipped file into the station's directory, so the view is made from the real text
    // and not from kHelp.
    writeFile("cwhelp.dat", testing::readFile(std::string(VELKAR_SOURCE_DIR) + "/data/cwhelp.dat"));
    t.press(c.key);
    EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
    const auto shown = rows(t, 25);
    // The title must still be on the top row, which also shows that the section did not scroll.
    EXPECT_EQ(centred(c.title), shown[0]);
    // The line may stand on any of the 25 rows, so the topic can be reworded around it without
    // breaking the test.
    EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), c.line));
  }
}

TEST(HelpTopic, CommasSplitLinesQuotesKeepThemAndOnlyUpperCaseEndEnds) {
  TestStation t;
  writeFile("cwhelp.dat", kHelp);
  t.press("P");
  EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
  // The line "one, two" becomes two rows and loses the blank after the comma, while the quoted
  // line stays whole and loses its quotes. The empty line is kept as an empty row, and lower-case
  // end is ordinary text. Five body rows put the prompt on row 10.
  EXPECT_EQ((std::vector<std::string>{centred("Port"), "", "one", "two", "three, four", "", "end", "", "", kPrompt}),
            rows(t, 10));
}

TEST(HelpTopic, AfterAViewTheMenuTakesTheNextTopic) {
  TestStation t;
  writeFile("cwhelp.dat", kHelp);
  // A opens Save. The X that follows is used up by the prompt and is not looked up as a menu key.
  t.press("A");
  t.press("X");  // back to the menu
  t.press("+");  // "+" is F12: Log QSO
  EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
  EXPECT_EQ((std::vector<std::string>{centred("Log QSO"), "", "F12 or +", "", "", kPrompt}), rows(t, 6));
}

TEST(HelpTopic, EmptySectionShowsTitleAndPrompt) {
  TestStation t;
  writeFile("cwhelp.dat", kHelp);
  t.press("A");
  EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
  // With no body, the blank row under the title and the two before the prompt run together, which
  // puts the prompt on row 5.
  EXPECT_EQ((std::vector<std::string>{centred("Save"), "", "", "", kPrompt}), rows(t, 5));
}

TEST(HelpTopic, ViewsWithNothingToShowSaySoAndReturnToTheMenu) {
  struct Case {
    const char* name;
    // An empty string means that no file is written at all, not that an empty one is.
    std::string file;
    const char* key;
    std::vector<std::string> shown;
  };
  // The first three views replace the title with a message naming the topic, and the unreadable
  // file adds the reader's own reason with the line number. The unended section is still shown as
  // far as it goes, with the complaint directly after its last line.
  const Case cases[] = {
      {"no help file", "", "S", {centred("No help on Speed: cwhelp.dat not found"), "", "", kPrompt}},
      {"a title not in the file", kHelp, "W", {centred("No help on Working in cwhelp.dat"), "", "", kPrompt}},
      {"a line too long to be help",
       std::string(100000, 'x') + "\r\n" + kHelp,
       "S",
       {centred("No help on Speed: Line too long: cwhelp.dat: line 1"), "", "", kPrompt}},
      {"a section without END",
       kHelp,
       "M",
       {centred("Mycall"), "", "this section never ends", centred("The help on Mycall in cwhelp.dat has no END"), "",
        "", kPrompt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    if (!c.file.empty()) writeFile("cwhelp.dat", c.file);
    t.press(c.key);
    EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
    // Just the rows the case lists are compared, so the length of shown decides how far down the
    // screen is checked.
    EXPECT_EQ(c.shown, rows(t, static_cast<int>(c.shown.size())));
    // A key after the prompt brings the menu back, and F10 still leaves.
    TestStation u;
    if (!c.file.empty()) writeFile("cwhelp.dat", c.file);
    u.press(c.key);
    // Answers the prompt. If the failed view had not waited for a key, ENTER would reach the menu,
    // which ignores it.
    u.press("ENTER");
    u.press("F10");
    EXPECT_TRUE(u.run([](core::Station& st) { showHelp(st); }));
  }
}

TEST(HelpTopic, AStationWithoutAHelpFileReadsTheInstalledOne) {
  // The installed file answers only when the station has none of its own.
  struct Case {
    const char* name;
    // Null means that the station gets no file of its own and the one in the share directory has
    // to answer.
    const char* stationHelp;
    const char* shown;
  };
  const Case cases[] = {
      {"no station help file", nullptr, "the view of Speed starts here"},
      {"the station's own file", "Speed\r\nThe station's own words\r\nEND\r\n", "The station's own words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    // The directory stands in for the installed data and lies inside the station's temporary one,
    // so the variable set below can point to it by its full path.
    std::filesystem::create_directory("share");
    writeFile("share/cwhelp.dat", kHelp);
    ::setenv(core::kDataDirVariable, (t.dir.path() + "/share").c_str(), 1);
    if (c.stationHelp) writeFile("cwhelp.dat", c.stationHelp);
    t.press("S");
    EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
    // Both files have a Speed section, so the title says nothing about the source; the body line
    // on row 3 tells which file was read.
    EXPECT_EQ((std::vector<std::string>{centred("Speed"), "", c.shown}), rows(t, 3));
  }
}

TEST(HelpTopic, LongSectionScrollsAndPromptFollowsItsLastLine) {
  TestStation t;
  std::string file = "Speed\r\n";
  // With title, blank row, 30 lines, two blanks and prompt the view needs 35 rows, ten more than
  // the screen has.
  for (int i = 1; i <= 30; ++i) file += "line " + std::to_string(i) + "\r\n";
  writeFile("cwhelp.dat", file + "END\r\n");
  t.press("S");
  EXPECT_FALSE(t.run([](core::Station& st) { showHelp(st); }));
  const auto shown = rows(t, 25);
  // These are rows 21 to 25. The view runs through without stopping for a key, and the prompt
  // stands on row 24 with an empty row below it.
  EXPECT_EQ((std::vector<std::string>{"line 30", "", "", kPrompt, ""}),
            std::vector<std::string>(shown.end() - 5, shown.end()));
}

// --- The station's own help file -----------------------------------------------------

TEST(StationHelpFile, HasASectionForEveryTopicThatFitsTheScreen) {
  const std::string path = std::string(VELKAR_SOURCE_DIR) + "/data/cwhelp.dat";
  const std::string text = testing::readFile(path);
  // Without this stop an unreadable file would pass the line-ending loop, which has nothing to
  // look at when the text is empty.
  ASSERT_FALSE(text.empty());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // Each line feed needs a carriage return before it. The test i > 0 comes first so that a file
    // starting with a line feed does not index before the text.
    ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at byte " << i;
  }

  std::vector<std::string> items;
  // Split into items and not into lines, so an unquoted comma makes two entries here just as it
  // makes two rows in a view.
  core::ItemReader in(text, "cwhelp.dat");
  while (!in.atEnd()) items.push_back(in.readText());

  const char* titles[] = {"Mycall",        "Options",
                          "Quit",          "Port",
                          "Sidetone",      "Frequency",
                          "Custom CQ",     "Memory 1",
                          "Memory 2",      "Weight",
                          "Save",          "Help",
                          "Keyboard",      "Working",
                          "Speed",         "Abort Sending",
                          "3 x 3 CQ",      "Send Custom CQ",
                          "Call",          "Comeback",
                          "Over",          "Send Memory 1",
                          "Send Memory 2", "CW Receive",
                          "Log QSO",       "Special Characters",
                          "Logbook",       "Command Line"};
  // Walk the file as the viewer does: outside a section a title opens one, END closes it.
  std::vector<size_t> heads;
  // Keeps titles within a body from counting as heads. Were heads collected without it, a stray
  // title line would look like a section of its own and the check further down would miss it.
  bool inSection = false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (inSection) {
      inSection = items[i] != "END";
    } else if (std::find(std::begin(titles), std::end(titles), items[i]) != std::end(titles)) {
      heads.push_back(i);
      inSection = true;
    }
  }
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    // Takes the first match because the viewer does. If that match is a body line of an earlier
    // section, its index is not in heads and the topic would open in the wrong place.
    const auto first = std::find(items.begin(), items.end(), title);
    ASSERT_NE(items.end(), first);
    // The first occurrence is a section's head, not a line of another section.
    const size_t at = first - items.begin();
    EXPECT_NE(heads.end(), std::find(heads.begin(), heads.end(), at));
    const auto end = std::find(first, items.end(), std::string("END"));
    ASSERT_NE(items.end(), end);
    // Leaves out both the title and END: with the title at item 10 and END at item 15, the body is
    // 15 - 10 - 1 = 4 items.
    const auto body = end - first - 1;
    EXPECT_GE(body, 3);
    EXPECT_LE(body, 18);  // title, blank, body, two blanks and the prompt fit in 25 rows
    // Keeps each item within one row of an 80-column screen, so that the limit of 18 items is also
    // a limit on rows.
    for (auto it = first + 1; it != end; ++it) EXPECT_LE(it->size(), 79u) << *it;
  }
}

}  // namespace
}  // namespace velkar::settings

namespace velkar::settings {
namespace {

TEST(StationHelpFile, KeysTypedAheadDoWhatTheKeyboardTopicSays) {
  // The Keyboard topic lists the letter each arrow and F9 adds while a text goes out
  // ("  Up H   Down P ..."): sent through the station, each adds just that; F12 and +
  // typed ahead note no contact.
  const std::string text = testing::readFile(std::string(VELKAR_SOURCE_DIR) + "/data/cwhelp.dat");
  // The line ends on both sides make this match a line that is exactly Keyboard, not the word
  // within a sentence.
  const size_t topic = text.find("\r\nKeyboard\r\n");
  ASSERT_NE(std::string::npos, topic);
  const size_t at = text.find("\"  Up ", topic);
  // Also catches a line that was not found, since npos is the largest size_t and can never be less
  // than the position of END.
  ASSERT_LT(at, text.find("\r\nEND\r\n", topic)) << "the Keyboard topic has no line of typed-ahead letters";
  // Cuts out the text between the two quotes: it starts one past the opening quote, and the length
  // is the distance to the closing one less one.
  std::istringstream line(text.substr(at + 1, text.find('"', at + 1) - at - 1));
  std::vector<std::pair<std::string, std::string>> listed;
  // Reads the line as pairs split at blanks, so "Up H   Down P" gives Up with H and Down with P
  // however wide the gaps are.
  for (std::string key, letter; line >> key >> letter;) listed.emplace_back(key, letter);
  ASSERT_EQ(5u, listed.size());

  const auto sendWith = [](testing::TestStation& t, const std::vector<std::string>& keys) {
    auto& s = t.st.state;
    s.settings.speedWpm = 12;
    s.settings.delayCount = 1000;
    t.st.screen().setWindow(21, 25);
    // With a call in place F12 and + would have a contact to note, so an absent temp.dat later
    // means that the keys were passed over.
    s.contact.workedCall = "W1AW ";
    // Queued ahead of the keys, so they arrive 10 ms into the script and not at its very start.
    t.pause(std::chrono::milliseconds(10));
    for (const std::string& k : keys) t.press(k);
    s.sendBuffer = "EE";
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a lambda that returns one.
    EXPECT_TRUE(t.run([](core::Station& st) { morse::sendText(st); }));
    // Hands the decoder the unit as a count over 6000. With the 514 iterations of 14 WPM at
    // delayCount 6000 that would be 0.0857, the usual 1.2 s divided by the speed.
    return testing::decodeTrace(t.keyEdges(), morse::keyingOf(s).timing.unitCount / 6000.0);
  };
  for (const auto& [key, letter] : listed) {
    SCOPED_TRACE(key);
    std::string name = key;
    // The topic writes Up where press takes UP; F9 passes through unchanged.
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    testing::TestStation t;
    // Just the listed letter may follow EE, so both a wrong letter and an extra one fail.
    EXPECT_EQ("EE" + letter, sendWith(t, {name}));
  }
  testing::TestStation t;
  // Neither key may add a letter to what is sent.
  EXPECT_EQ("EE", sendWith(t, {"F12", "+"}));
  EXPECT_FALSE(core::fileExists("temp.dat"));
}

}  // namespace
}  // namespace velkar::settings
