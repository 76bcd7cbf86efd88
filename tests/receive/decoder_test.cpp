// Decoding element patterns: the tables per length, six-element codes and long patterns.
#include "receive/decoder.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/station_fixture.h"

namespace velkar::receive {
namespace {

TEST(Decoder, Patterns) {
  struct Case {
    const char* pattern;
    char expected;
  };
  const Case cases[] = {
      // One element.
      {".", 'E'},
      {"-", 'T'},
      // Worked examples and the ends of each table.
      {".-", 'A'},
      {"--", 'M'},
      {"...", 'S'},
      {"---", 'O'},
      {"-.-.", 'C'},
      {"....", 'H'},
      {".----", '1'},
      {".....", '5'},
      {"-----", '0'},
      {"--...", '7'},
      {"----.", '9'},
      // Punctuation the decoder knows; the double dash shows as "-".
      {"-...-", '-'},
      {"-..-.", '/'},
      {"--..--", ','},
      {".-.-.-", '.'},
      {"..--..", '?'},
      // Codes with no character: prosigns and gaps in the tables.
      {".-.-.", '*'},
      {".-...", '*'},
      {"-.--.", '*'},
      {"...-.-", '*'},
      {"-....-", '*'},
      {"..--", '*'},
      {".-.-", '*'},
      {"---.", '*'},
      {"----", '*'},
      {"......", '*'},
      {"------", '*'},
      // Seven elements or more: the error signal and anything as long.
      {"........", 'X'},
      {".......", 'X'},
      {"-------", 'X'},
      {"-.-.-.-.-.-.", 'X'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(c.expected, decodePattern(c.pattern));
  }
}

TEST(Decoder, OnTheAirTheInternationalCode) {
  // Where the key-line table prints "-" or "*", a sender on the air means a character.
  const std::pair<const char*, char> cases[] = {
      {"-...-", '='},  {"-....-", '-'},  {".-.-.", '+'},    {".--.-.", '@'}, {"-.--.", '('},  {"-.--.-", ')'},
      {"---...", ':'}, {".----.", '\''}, {".-..-.", '"'},   {"-..-.", '/'},  {"..--..", '?'}, {".-", 'A'},
      {"-----", '0'},  {"...-.-", '*'},  {"........", '*'}, {"..--", '*'},
  };
  for (const auto& [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(expected, decodeOnAir(pattern));
  }
}

TEST(Decoder, PrintsOneCharacterAtTheCursor) {
  // The character goes at the cursor with no line end, wrapping after column 80.
  testing::TestStation t;
  auto& screen = t.st.screen();
  screen.setWindow(21, 25);
  screen.locate(21, 80);
  EXPECT_EQ('C', decodeCharacter(screen, "-.-."));
  EXPECT_EQ('Q', decodeCharacter(screen, "--.-"));
  EXPECT_EQ('C', screen.cell(21, 80));
  EXPECT_EQ("Q", t.trimmedRow(22));
  EXPECT_EQ(22, screen.cursorRow());
  EXPECT_EQ(2, screen.cursorColumn());
}

}  // namespace
}  // namespace velkar::receive
