// The code table: its irregular entries, the codes without a pattern, and lookup outside
// the table's range.
#include "morse/code_table.h"

#include <gtest/gtest.h>

#include "support/station_fixture.h"

namespace velkar::morse {
namespace {

TEST(CodeTable, IrregularEntriesAndGaps) {
  testing::TestStation t;
  const auto& s = t.st.state;
  struct Case {
    const char* name;
    // An int, so that 200 reaches the lookup as a positive number; a signed char could not hold
    // it.
    int code;
    const char* pattern;
  };
  const Case cases[] = {
      {"hyphen shares the equals sign's five elements", '-', "-...-"},
      {"equals sign", '=', "-...-"},
      {"opening parenthesis is the KN pattern", '(', "-.--."},
      {"closing parenthesis", ')', "-.--.-"},
      {"dollar is the longest, seven elements", '$', "...-..-"},
      {"double quote", '"', ".-..-."},
      {"apostrophe", '\'', ".----."},
      {"colon", ':', "---..."},
      {"question mark", '?', "..--.."},
      {"zero", '0', "-----"},
      {"Z, the last entry", 'Z', "--.."},
      {"lower case has no entry", 'a', ""},
      {"the blank has no entry", ' ', ""},
      {"the opening bracket is past Z", '[', ""},
      {"a code above 127", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.pattern, lookupPattern(s.tables.MorseTable, c.code));
  }
  // These nine lie inside the table's range, between the exclamation mark and Z, yet have no
  // pattern; the lookup gives the same empty string for them as for codes outside the range.
  for (char c : std::string("!#%&*+<>@")) EXPECT_EQ("", lookupPattern(s.tables.MorseTable, c)) << c;
}

TEST(CodeTable, LettersAndDigitsAreTheInternationalCode) {
  // The international Morse code, written out here independently of the station's table.
  const char* const kLetters[] = {".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",
                                  ".---", "-.-",  ".-..", "--",   "-.",  "---",  ".--.", "--.-", ".-.",
                                  "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
  const char* const kDigits[] = {"-----", ".----", "..---", "...--", "....-",
                                 ".....", "-....", "--...", "---..", "----."};
  // A bare state filled by fillMorseTable alone, so this test does not depend on what a station
  // sets up.
  core::ProgramState s;
  fillMorseTable(s.tables.MorseTable);
  for (int i = 0; i < 26; ++i)
    EXPECT_EQ(kLetters[i], lookupPattern(s.tables.MorseTable, 'A' + i)) << static_cast<char>('A' + i);
  // The digit patterns start at zero, so the index is the digit itself: entry 3 is "...--".
  for (int i = 0; i < 10; ++i) EXPECT_EQ(kDigits[i], lookupPattern(s.tables.MorseTable, '0' + i)) << i;
  size_t longest = 0, withCode = 0;
  for (int code = 33; code <= 90; ++code) {
    const std::string p = lookupPattern(s.tables.MorseTable, code);
    // An empty pattern passes here too, since nothing in it can differ from a dot or dash; the
    // gaps are caught by the count below.
    EXPECT_EQ(std::string::npos, p.find_first_not_of(".-")) << code;
    longest = std::max(longest, p.size());
    withCode += p.empty() ? 0 : 1;
  }
  // Seven is the length of the dollar's pattern; a longer one anywhere in the range would fail
  // here.
  EXPECT_EQ(7u, longest);
  // 26 letters, 10 digits and 13 punctuation marks make 49, so a pattern added or lost changes the
  // sum.
  EXPECT_EQ(49u, withCode);  // 58 entries, nine without a code
}

}  // namespace
}  // namespace velkar::morse
