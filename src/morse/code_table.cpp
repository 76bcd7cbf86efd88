// The built-in Morse patterns for codes 33 to 90, the table as the station sends it: the
// hyphen shares "-...-" with the equals sign, "(" shares "-.--." with KN,
// and nine signs have no code at all.
#include "morse/code_table.h"

namespace velkar::morse {

const std::array<std::string_view, 58> kMorsePatterns = {
    "",         // 33 !
    ".-..-.",   // 34 "
    "",         // 35 #
    "...-..-",  // 36 $
    "",         // 37 %
    "",         // 38 &
    ".----.",   // 39 '
    "-.--.",    // 40 (
    "-.--.-",   // 41 )
    "",         // 42 *
    "",         // 43 +
    "--..--",   // 44 ,
    "-...-",    // 45 -
    ".-.-.-",   // 46 .
    "-..-.",    // 47 /
    "-----",    // 48 0
    ".----",    // 49 1
    "..---",    // 50 2
    "...--",    // 51 3
    "....-",    // 52 4
    ".....",    // 53 5
    "-....",    // 54 6
    "--...",    // 55 7
    "---..",    // 56 8
    "----.",    // 57 9
    "---...",   // 58 :
    "-.-.-.",   // 59 ;
    "",         // 60 <
    "-...-",    // 61 =
    "",         // 62 >
    "..--..",   // 63 ?
    "",         // 64 @
    ".-",       // 65 A
    "-...",     // 66 B
    "-.-.",     // 67 C
    "-..",      // 68 D
    ".",        // 69 E
    "..-.",     // 70 F
    "--.",      // 71 G
    "....",     // 72 H
    "..",       // 73 I
    ".---",     // 74 J
    "-.-",      // 75 K
    ".-..",     // 76 L
    "--",       // 77 M
    "-.",       // 78 N
    "---",      // 79 O
    ".--.",     // 80 P
    "--.-",     // 81 Q
    ".-.",      // 82 R
    "...",      // 83 S
    "-",        // 84 T
    "..-",      // 85 U
    "...-",     // 86 V
    ".--",      // 87 W
    "-..-",     // 88 X
    "-.--",     // 89 Y
    "--..",     // 90 Z
};

std::string_view builtInPattern(int code) {
  if (code < 33 || code > 90) return {};
  return kMorsePatterns[static_cast<size_t>(code - 33)];
}

std::string_view internationalPattern(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  switch (c) {
    case '-': return "-....-";
    case '+': return ".-.-.";
    case '@': return ".--.-.";
    default: return builtInPattern(static_cast<unsigned char>(c));
  }
}

char internationalCharacter(std::string_view pattern) {
  if (pattern.empty()) return 0;
  for (int code = 33; code <= 90; ++code)
    if (internationalPattern(static_cast<char>(code)) == pattern) return static_cast<char>(code);
  return 0;
}

std::string_view bracketProsign(char c) {
  switch (c) {
    case '[': return "\\KN";
    case ']': return "\\SK";
    case '{': return "\\AR";
    case '}': return "\\AS";
    case '|': return "\\AA";
    default: return {};
  }
}

void fillMorseTable(MorseTable& table) {
  for (size_t i = 0; i < kMorsePatterns.size(); ++i) table[i] = std::string(kMorsePatterns[i]);
}

std::string lookupPattern(const MorseTable& table, int code) {
  if (code < 33 || code > 90) return "";
  return table[static_cast<size_t>(code - 33)];
}

}  // namespace velkar::morse
