// The screen model: print items, zones, tabs, the scrolling window, centring, and the
// pixel plane under text.
#include "platform/terminal/screen.h"

#include <gtest/gtest.h>

#include "core/drawing.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

std::string trimmed(const Screen& s, int row) {
  std::string t = s.rowText(row);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

TEST(ScreenPrint, NumberItems) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{20, " 20 "}, {-5, "-5 "}, {0.5, " .5 "}, {-0.25, "-.25 "}, {0, " 0 "}, {1200, " 1200 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Screen s;
    s.printNumber(c.value);
    s.print("|");
    EXPECT_EQ(std::string(c.text) + "|", trimmed(s, 1));
  }
  // A number turned into text keeps the leading blank only.
  EXPECT_EQ(" 20", numberText(20));
}

TEST(ScreenPrint, ZonesAndTheLineEndWhenAZoneDoesNotFit) {
  Screen s;
  for (const char* item : {"A", "B", "C", "D", "E"}) {
    s.print(item);
    s.nextZone();
  }
  s.print("F");  // after the zone at 57 no 14 columns fit: the next item is on a new line
  const std::string row1 = s.rowText(1);
  for (int col : {1, 15, 29, 43, 57}) EXPECT_NE(' ', row1[col - 1]) << "column " << col;
  EXPECT_EQ("A             B             C             D             E", trimmed(s, 1));
  EXPECT_EQ("F", trimmed(s, 2));

  // From inside the last zone that fits, the next zone start is reached.
  s.locate(5, 50);
  s.nextZone();
  EXPECT_EQ(5, s.cursorRow());
  EXPECT_EQ(57, s.cursorColumn());
}

TEST(ScreenPrint, TabToAColumnAndPastIt) {
  Screen s;
  s.print("AB");
  s.tab(10);
  s.print("X");
  EXPECT_EQ("AB       X", trimmed(s, 1));
  s.tab(5);  // the cursor is past 5: a new line first
  s.print("Y");
  EXPECT_EQ(2, s.cursorRow());
  EXPECT_EQ("    Y", trimmed(s, 2));
  s.tab(6);  // exactly at the column: nothing moves
  EXPECT_EQ(2, s.cursorRow());
  EXPECT_EQ(6, s.cursorColumn());
}

TEST(ScreenWindow, ScrollsOnlyWithinItsRows) {
  Screen s;
  s.setMode(ScreenMode::Graphics);
  for (int r = 1; r <= 20; ++r) {
    s.locate(r, 1);
    s.print("row " + std::to_string(r));
  }
  s.drawLine(0, 100, 639, 100);  // a line on row 13
  s.setWindow(21, 25);
  EXPECT_EQ(21, s.cursorRow());
  for (int i = 1; i <= 7; ++i) s.printLine("line " + std::to_string(i));
  for (int r = 1; r <= 20; ++r) EXPECT_EQ("row " + std::to_string(r), trimmed(s, r));
  EXPECT_EQ(1, s.readPixel(320, 100));
  // Seven lines in five rows: the first three scrolled away, the last row is empty.
  EXPECT_EQ("line 4", trimmed(s, 21));
  EXPECT_EQ("line 7", trimmed(s, 24));
  EXPECT_EQ("", trimmed(s, 25));
  EXPECT_EQ(25, s.cursorRow());

  s.clearWindow();
  EXPECT_EQ("row 20", trimmed(s, 20));
  EXPECT_EQ("", trimmed(s, 21));
  EXPECT_EQ(21, s.cursorRow());
}

TEST(ScreenWindow, AFullRowThenALineEndMovesOneRow) {
  Screen s;
  s.setWindow(21, 25);
  s.printLine(std::string(80, 'X'));
  s.print("Y");
  EXPECT_EQ(22, s.cursorRow());
  EXPECT_EQ("Y", trimmed(s, 22));
  // Without the line end, the 81st character goes to the next row.
  s.print(std::string(80, 'Z'));
  EXPECT_EQ(std::string(79, 'Z'), trimmed(s, 22).substr(1));
  EXPECT_EQ("Z", trimmed(s, 23));
}

TEST(ScreenPrint, CentredLines) {
  struct Case {
    int length;
    int column;
  };
  const Case cases[] = {{38, 21}, {30, 25}, {29, 26}, {1, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    testing::TestStation t;
    t.st.screen().locate(3, 1);
    core::printCentered(t.st, std::string(c.length, '*'));
    const std::string row = t.row(3);
    EXPECT_EQ(static_cast<size_t>(c.column - 1), row.find('*'));
    EXPECT_EQ(static_cast<size_t>(c.length), row.find_last_of('*') - row.find('*') + 1);
    EXPECT_EQ(4, t.st.screen().cursorRow());  // and the line is ended
  }
}

TEST(ScreenPixels, LinesAndReading) {
  Screen s;
  s.drawLine(10, 5, 3, 5);  // right to left
  s.drawLine(0, 0, 4, 4);   // diagonal
  for (int x = 3; x <= 10; ++x) EXPECT_EQ(1, s.readPixel(x, 5)) << x;
  EXPECT_EQ(0, s.readPixel(2, 5));
  EXPECT_EQ(0, s.readPixel(11, 5));
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(1, s.readPixel(i, i)) << i;
  EXPECT_EQ(0, s.readPixel(1, 0));
  // Outside the plane: nothing drawn, nothing read, no fault.
  s.drawLine(630, 195, 700, 260);
  EXPECT_EQ(0, s.readPixel(-1, 0));
  EXPECT_EQ(0, s.readPixel(640, 0));
  EXPECT_EQ(0, s.readPixel(0, 200));
  EXPECT_EQ(1, s.readPixel(630, 195));
}

TEST(ScreenPixels, BlocksSetAndInverse) {
  Screen s;
  s.drawLine(20, 10, 29, 10);
  const Block saved = s.saveBlock(20, 9, 29, 11);  // corners included
  EXPECT_EQ(10, saved.width);
  EXPECT_EQ(3, saved.height);

  s.putBlock(20, 9, saved, PutMode::Inverse);
  EXPECT_EQ(1, s.readPixel(20, 9));
  EXPECT_EQ(0, s.readPixel(25, 10));
  EXPECT_EQ(1, s.readPixel(29, 11));
  EXPECT_EQ(0, s.readPixel(30, 9));  // nothing beyond the block

  s.putBlock(20, 9, saved, PutMode::Set);  // the image as saved restores the screen
  EXPECT_EQ(0, s.readPixel(20, 9));
  EXPECT_EQ(1, s.readPixel(25, 10));

  // A block put half off the plane draws what lies on it.
  s.putBlock(635, 198, saved, PutMode::Inverse);
  EXPECT_EQ(1, s.readPixel(639, 198));
}

TEST(ScreenPixels, ACharacterClearsItsCellAndHalfInkIsReverse) {
  Screen s;
  s.setMode(ScreenMode::Graphics);
  const Block full = Screen().saveBlock(0, 0, 7, 7);
  s.putBlock(8 * 4, 16, full, PutMode::Inverse);                            // row 3, column 5 all set
  s.putBlock(8 * 5, 16, Screen().saveBlock(0, 0, 7, 4), PutMode::Inverse);  // column 6: 40 of 64
  s.putBlock(8 * 6, 16, Screen().saveBlock(0, 0, 7, 2), PutMode::Inverse);  // column 7: 24 of 64
  EXPECT_TRUE(s.cellReverse(3, 5));
  EXPECT_TRUE(s.cellReverse(3, 6));
  EXPECT_FALSE(s.cellReverse(3, 7));
  s.putBlock(8 * 7, 16, Screen().saveBlock(0, 0, 7, 3), PutMode::Inverse);  // column 8: exactly half
  EXPECT_FALSE(s.cellReverse(3, 8));

  s.locate(3, 5);
  s.print("A");
  EXPECT_EQ(0, s.cellInk(3, 5));
  EXPECT_EQ('A', s.cell(3, 5));
  EXPECT_EQ(40, s.cellInk(3, 6));  // the neighbour keeps its pixels
}

TEST(ScreenSetMode, SettingAModeClearsAndResetsTheWindow) {
  Screen s;
  s.print("X");
  s.drawLine(0, 0, 639, 0);
  s.setWindow(21, 25);
  s.setMode(ScreenMode::Text);
  EXPECT_EQ("", trimmed(s, 1));
  EXPECT_EQ(0, s.readPixel(100, 0));
  EXPECT_EQ(1, s.windowTop());
  EXPECT_EQ(25, s.windowBottom());
  EXPECT_EQ(1, s.cursorRow());
}

}  // namespace
}  // namespace velkar::platform
