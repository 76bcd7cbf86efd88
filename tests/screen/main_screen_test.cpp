// The main screen as the operator sees it, the highlight block and its moves, the key
// reader's names and the idle blanker, and the way into and out of keyboard mode.
#include <gtest/gtest.h>

#include "core/config_file.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/terminal_console.h"
#include "screen/key_reader.h"
#include "screen/main_screen.h"
#include "station/menu_loop.h"
#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

using namespace std::chrono_literals;
using testing::TestStation;

/// The first column of row r holding `text`, or 0.
int columnOf(const TestStation& t, int r, const std::string& text) {
  const auto pos = t.row(r).find(text);
  return pos == std::string::npos ? 0 : static_cast<int>(pos) + 1;
}

/// Columns of row r shown in reverse video, as "first-last" runs.
std::string reverseRuns(const TestStation& t, int r) {
  std::string runs;
  for (int c = 1; c <= 80; ++c) {
    if (!t.reverse(r, c)) continue;
    int e = c;
    while (e < 80 && t.reverse(r, e + 1)) ++e;
    runs += (runs.empty() ? "" : ",") + std::to_string(c) + "-" + std::to_string(e);
    c = e;
  }
  return runs;
}

TEST(MainScreen, DrawsEveryLabelAndField) {
  TestStation t;
  auto& s = t.st.state;
  s.settings.myCall = "N0CALL ";
  s.settings.speedWpm = 20;
  s.settings.customCqText = " ";
  drawMainScreen(t.st);
  EXPECT_EQ(21, columnOf(t, 1, "VELKAR MORSE PROGRAM Ver. 3.A"));
  EXPECT_EQ(38u, t.trimmedRow(1).size() - 20);
  struct Word {
    int row;
    const char* text;
    int column;
  };
  const Word words[] = {
      {4, "Mycall:", 6},
      {4, "OPTIONS", 37},
      {4, "QUIT", 65},
      {6, "Port:", 8},
      {6, "Sidetone:", 31},
      {6, "Frequency:", 59},
      {8, "Custom CQ:", 3},
      {8, "Memory 1:", 31},
      {8, "Memory 2:", 60},
      {10, "Weight:", 6},
      {10, "SAVE", 38},
      {10, "HELP", 66},
      {12, "Keyboard", 8},
      {12, "Working:", 32},
      {12, "Speed:", 63},
      {14, "<F1> ABORT SENDING", 4},
      {14, "<F2> 3 x 3 CQ", 33},
      {14, "<F3> Custom CQ", 59},
      {16, "<F4> Call", 4},
      {16, "<F5> Comeback", 33},
      {16, "<F6> Over", 59},
      {18, "<F7> Memory 1", 4},
      {18, "<F8> Memory 2", 33},
      {18, "<F9> CW Receive", 59},
      {21, "Use Arrow keys to position highlighted block, followed by <ENTER> to enable..", 1},
      {4, "N0CALL", 14},
      {12, "NONE", 41},
      {12, "20 WPM", 70},
      {6, "378h", 14},
      {6, "OFF", 41},
      {6, "800 Hz", 70},
      {8, "LOADED", 14},
      {8, "EMPTY", 41},
      {8, "EMPTY", 41},
      {10, "1", 14},
      {16, "QRZ", 14},
  };
  for (const auto& w : words) {
    SCOPED_TRACE(w.text);
    EXPECT_EQ(w.column, columnOf(t, w.row, w.text));
  }
  EXPECT_EQ(69u, t.row(8).rfind("EMPTY"));  // memory 2 at column 70
}

TEST(MainScreen, PortAndWorkedStationForms) {
  TestStation t;
  struct Case {
    int port;
    const char* text;
  };
  for (const Case c : {Case{888, "378h"}, Case{956, "3BCh"}, Case{632, "278h"}}) {
    t.st.state.settings.portBase = c.port;
    drawMainScreen(t.st);
    EXPECT_EQ(14, columnOf(t, 6, c.text)) << c.text;
  }
  t.st.state.contact.workedCall = "QRZ ";
  drawMainScreen(t.st);
  EXPECT_EQ(41, columnOf(t, 12, "QRZ"));
  EXPECT_EQ(14, columnOf(t, 16, "QRZ"));
  t.st.state.contact.workedCall = "W1AW ";
  drawMainScreen(t.st);
  EXPECT_EQ(41, columnOf(t, 12, "W1AW"));
  EXPECT_EQ(14, columnOf(t, 16, "W1AW"));
}

TEST(MainScreen, HighlightInvertsOneCellAndItsRowBand) {
  TestStation t;
  drawMainScreen(t.st);  // selectedCell 14, Working
  EXPECT_EQ("29-52", reverseRuns(t, 12));
  EXPECT_EQ("", reverseRuns(t, 10));
  // Drawing it again over an inverted block leaves it inverted (it does not flip back).
  drawHighlight(t.st);
  EXPECT_EQ("29-52", reverseRuns(t, 12));
  eraseHighlight(t.st);
  EXPECT_EQ("", reverseRuns(t, 12));
  eraseHighlight(t.st);
  EXPECT_EQ("", reverseRuns(t, 12));
}

TEST(MenuLoop, ArrowKeysMoveTheHighlight) {
  struct Move {
    const char* name;
    int from;
    const char* key;
    int to;
  };
  const Move moves[] = {
      {"left on the first cell wraps to the last", 1, "LEFT", 15},
      {"right on the last cell wraps to the first", 15, "RIGHT", 1},
      {"right on the last cell of a row goes to the next row", 3, "RIGHT", 4},
      {"up on the top row stays", 2, "UP", 2},
      {"down on the bottom row stays", 15, "DOWN", 15},
      {"down from 10 reaches the Keyboard cell", 10, "DOWN", 13},
      {"right from 12 reaches the Keyboard cell", 12, "RIGHT", 13},
      {"letters change nothing", 5, "X", 5},
      {"function keys change nothing", 5, "F2", 5},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    TestStation t;
    t.st.state.screen.selectedCell = m.from;
    t.press(m.key);
    t.run([](core::Station& st) { station::runMenu(st); });
    EXPECT_EQ(m.to, t.st.state.screen.selectedCell);
    if (m.to != 13) {
      EXPECT_FALSE(t.st.state.screen.keyboardModeActive);
    }
  }
}

TEST(MenuLoop, KeyboardCellInvertsTheLegendAndAnArrowRestoresIt) {
  TestStation t;
  t.press("LEFT");  // 14 -> 13: keyboard mode at once
  t.run([](core::Station& st) { station::runMenu(st); });
  EXPECT_EQ(13, t.st.state.screen.selectedCell);
  EXPECT_TRUE(t.st.state.screen.keyboardModeActive);
  EXPECT_TRUE(t.reverse(14, 5));
  EXPECT_TRUE(t.reverse(18, 70));
  EXPECT_EQ("", t.trimmedRow(21));  // the hint line is gone with the window's clearing

  TestStation u;
  u.press("LEFT");
  u.press("RIGHT");  // back to 14
  u.run([](core::Station& st) { station::runMenu(st); });
  EXPECT_EQ(14, u.st.state.screen.selectedCell);
  EXPECT_FALSE(u.st.state.screen.keyboardModeActive);
  // F1 is a key again, no longer trapped to abort sending.
  u.frontend.at(u.clock.now(), testing::namedKey("F1"));
  EXPECT_EQ(testing::namedKey("F1"), u.console.pollKey());
  EXPECT_FALSE(u.reverse(14, 5));
  EXPECT_EQ("29-52", reverseRuns(u, 12));
}

TEST(MenuLoop, SaveWritesTheSettingsAndLeavesTheScreen) {
  TestStation t;
  t.st.state.screen.selectedCell = 12;
  t.press("LEFT");  // SAVE
  t.press("ENTER");
  t.run([](core::Station& st) { station::runMenu(st); });
  EXPECT_EQ(11, t.st.state.screen.selectedCell);
  EXPECT_EQ(core::configText(t.st.state.settings), testing::readFile("cw.dat"));
  EXPECT_EQ("29-52", reverseRuns(t, 10));  // still on SAVE, screen as it was
}

TEST(MenuLoop, AfterACalibrationTheScreenSaysSaveKeepsItAndSaveSaysItSavedForAMoment) {
  // "" for a row: as the main screen is without a note.
  struct Case {
    const char* name;
    bool calibrated;
    std::vector<const char*> keys;
    std::chrono::seconds after;  // the time the station runs on after the keys
    const char* row23;
  };
  const Case cases[] = {
      {"calibrated", true, {}, 0s, "Calibrated: SAVE keeps it in cw.dat, or the next start calibrates again."},
      {"calibrated, saved", true, {"LEFT", "ENTER"}, 0s, "Saved in cw.dat: the settings and the calibration."},
      {"saved", false, {"LEFT", "ENTER"}, 0s, "Saved in cw.dat."},
      {"saved, a moment later", false, {"LEFT", "ENTER"}, 4s, ""},
      {"calibrated, saved, then redrawn", true, {"LEFT", "ENTER", "RIGHT", "ENTER", "ESC", "LEFT"}, 0s, ""},
  };
  TestStation plain;
  plain.run([](core::Station& st) { drawMainScreen(st); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    t.st.state.screen.selectedCell = 12;
    t.st.state.screen.calibrationUnsaved = c.calibrated;
    for (const char* k : c.keys) t.press(k);  // SAVE; then HELP and back: the screen drawn anew
    if (c.after > 0s) {
      t.pause(c.after);
      t.press("X");  // a key the main screen ignores, that late
    }
    t.run([](core::Station& st) { station::runMenu(st); });
    EXPECT_EQ(c.row23, t.trimmedRow(23));
    for (int r = 2; r <= 25; ++r) {  // the rest as without a note (row 1 is the clock)
      if (r != 23) {
        EXPECT_EQ(plain.trimmedRow(r), t.trimmedRow(r)) << "row " << r;
      }
    }
  }
}

TEST(MenuLoop, QuitEndsInTextModeWithAClearScreen) {
  TestStation t;
  t.st.state.screen.selectedCell = 3;
  t.press("ENTER");
  EXPECT_TRUE(t.run([](core::Station& st) { station::runMenu(st); }));
  EXPECT_EQ(platform::ScreenMode::Text, t.console.screen().mode());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ("", t.trimmedRow(r));
  EXPECT_FALSE(testing::readFile("cw.dat").size());  // nothing saved
}

TEST(KeyReader, KeysAsTheScreensReadThem) {
  using platform::extendedKey;
  struct Case {
    const char* name;
    Key pressed;
    Key read;
  };
  const Case cases[] = {
      {"a is upper-cased", Key::character('a'), Key::character('A')},
      {"Z", Key::character('Z'), Key::character('Z')},
      {"+ is the log key", Key::character('+'), Key::function(12)},
      {"blank", Key::character(' '), Key::character(' ')},
      {"backspace", Key::character(8), Key::character(platform::kBackspace)},
      {"carriage return", Key::character(13), Key::character(platform::kEnter)},
      {"escape is a character", Key::character('\x1b'), Key::character('\x1b')},
      {"tab is a character", Key::character('\t'), Key::character('\t')},
      {"F1", extendedKey(59), Key::function(1)},
      {"F10", extendedKey(68), Key::function(10)},
      {"F11", extendedKey(133), Key::function(11)},
      {"F12", extendedKey(134), Key::function(12)},
      {"Up", extendedKey(72), extendedKey(72)},
      {"Left", extendedKey(75), extendedKey(75)},
      {"Home is not used", extendedKey(71), Key()},
      {"PgDn is not used", extendedKey(81), Key()},
      {"Shift+F1 is not used", extendedKey(84), Key()},
      {"no key", Key(), Key()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read.label(), readableKey(c.pressed).label());
    EXPECT_TRUE(readableKey(c.pressed) == c.read);
  }
}

TEST(KeyReader, UnlistedExtendedKeysAreSwallowedAndRestartTheIdleCount) {
  TestStation t;
  drawMainScreen(t.st);
  t.pause(300s);
  t.press("HOME");
  t.pause(300s);  // 600 s since the start, but only 300 s since Home
  t.press("a");
  Key key;
  t.run([&](core::Station& st) { key = getKey(st); });
  EXPECT_TRUE(key.is('A'));
  EXPECT_TRUE(t.st.state.screen.displayOn);
}

TEST(KeyReader, BlankerClearsAfter350SecondsAndTheWakingKeyIsNoKey) {
  TestStation t;
  drawMainScreen(t.st);
  t.pause(351s);
  t.press("a");
  Key key = Key::character('X');
  t.run([&](core::Station& st) { key = getKey(st); });
  EXPECT_FALSE(t.st.state.screen.displayOn);
  EXPECT_TRUE(key.none());  // it only woke the screen
  for (int r = 1; r <= 25; ++r) EXPECT_EQ("", t.trimmedRow(r));
}

TEST(KeyReader, BlankerAcrossMidnight) {
  // Started at 23:58 UTC: the idle time is measured across the restart of the clock.
  testing::TestStation t;
  t.clock.advance(std::chrono::hours(11) + std::chrono::minutes(58));
  t.fromNow();
  drawMainScreen(t.st);
  t.pause(360s);
  t.press("a");
  t.run([](core::Station& st) { getKey(st); });
  EXPECT_FALSE(t.st.state.screen.displayOn);
}

TEST(KeyReader, TheWallClockSetMeanwhileNeitherBlanksNorKeepsTheScreen) {
  // Set on or back by an hour 10 s into the wait: a key 20 s in still finds the screen
  // on, and the blanker still comes 350 s after the last key.
  struct Case {
    const char* name;
    std::chrono::hours step;
    std::chrono::seconds keyAt;
    bool displayOn;
  };
  const Case cases[] = {{"on an hour, key at 20 s", 1h, 20s, true},
                        {"back an hour, key at 20 s", -1h, 20s, true},
                        {"back an hour, key at 351 s", -1h, 351s, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestStation t;
    const auto stepAt = t.clock.now() + 10s;
    bool stepped = false;
    t.frontend.onRead = [&](platform::Clock& clock) {
      if (stepped || clock.now() < stepAt) return;
      t.clock.stepWall(c.step);
      stepped = true;
    };
    drawMainScreen(t.st);
    t.pause(c.keyAt);
    t.press("a");
    t.run([](core::Station& st) { getKey(st); });
    EXPECT_TRUE(stepped);
    EXPECT_EQ(c.displayOn, t.st.state.screen.displayOn);
  }
}

TEST(KeyReader, MenuRedrawsAfterTheBlankerAndIgnoresTheWakingKey) {
  TestStation t;
  t.pause(351s);
  t.press("ENTER");  // would run Working's editor if taken as a command
  t.run([](core::Station& st) { station::runMenu(st); });
  EXPECT_TRUE(t.st.state.screen.displayOn);
  EXPECT_EQ(14, t.st.state.screen.selectedCell);
  EXPECT_EQ(6, columnOf(t, 4, "Mycall:"));
}

TEST(ClockLine, WritesDateAndTimeOnRowOne) {
  TestStation t;
  drawMainScreen(t.st);
  clockLine(t.st);
  EXPECT_EQ("06-15-2026", t.row(1).substr(0, 10));
  EXPECT_EQ("12:00 UTC", t.row(1).substr(69, 9));
  t.clock.advance(std::chrono::minutes(1));
  clockLine(t.st);
  EXPECT_EQ("12:01 UTC", t.row(1).substr(69, 9));
}

TEST(MainScreenOnTheTerminal, OnlyTheGridIsDrawnAsLines) {
  // Wherever the highlight stands, and with the legend inverted in keyboard mode, a cell
  // that is not in reverse video shows the grid's own glyph there and no other: the edge
  // of a highlight block or of the legend is never taken for a line. Row 19, under the
  // legend's lower edge, is reverse across its whole width.
  using Glyphs = std::vector<int>;
  auto glyphs = [](const platform::Screen& screen, std::vector<bool>* reverse) {
    Glyphs g;
    for (int r = 1; r <= platform::kRows; ++r)
      for (int c = 1; c <= platform::kCols; ++c) {
        const platform::TermCell t = platform::termCell(screen, r, c);
        g.push_back(static_cast<int>(t.glyph));
        reverse->push_back(t.reverse);
      }
    return g;
  };
  // The grid alone: the highlight block put back, nothing inverted.
  TestStation plain;
  drawMainScreen(plain.st);
  eraseHighlight(plain.st);
  std::vector<bool> plainReverse;
  const Glyphs grid = glyphs(plain.st.screen(), &plainReverse);
  auto check = [&](const platform::Screen& screen, const std::string& what) {
    std::vector<bool> reverse;
    const Glyphs g = glyphs(screen, &reverse);
    for (size_t i = 0; i < g.size(); ++i)
      if (!reverse[i] && screen.cell(static_cast<int>(i) / 80 + 1, static_cast<int>(i) % 80 + 1) == ' ') {
        EXPECT_EQ(grid[i], g[i]) << what << ": row " << i / 80 + 1 << " column " << i % 80 + 1;
      }
    return reverse;
  };
  for (int cell = 1; cell <= 15; ++cell) {
    TestStation t;
    t.st.state.screen.selectedCell = cell;
    drawMainScreen(t.st);
    check(t.st.screen(), "highlight on cell " + std::to_string(cell));
  }
  TestStation k;
  drawMainScreen(k.st);
  k.st.screen().putBlock(0, 101, k.st.state.screen.legendImage, platform::PutMode::Inverse);
  const std::vector<bool> reverse = check(k.st.screen(), "keyboard mode");
  for (int c = 1; c <= platform::kCols; ++c) EXPECT_TRUE(reverse[18 * 80 + c - 1]) << "row 19 column " << c;
}

}  // namespace
}  // namespace velkar::screen
