// The Morse code table for character codes 33 ("!") to 90 ("Z"), and pattern lookup.
// "." is a dit, "-" a dah; an empty pattern means the character has no code.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace velkar::morse {

/// The 58 built-in patterns, entry i for code i + 33.
extern const std::array<std::string_view, 58> kMorsePatterns;
/// The built-in pattern of a character code: its entry for 33-90, else empty.
std::string_view builtInPattern(int code);
/// The international code of a character as senders elsewhere key it: the station's own
/// table, but the hyphen as six elements ("-....-") and "+" and "@", which the station has
/// not, as ".-.-." and ".--.-."; lower case as upper; empty for a character with no code.
std::string_view internationalPattern(char c);
/// The character senders on the air mean by `pattern` in the international code; 0 for none.
/// "-...-" is the double dash "=", "-.--." the open bracket (KN).
char internationalCharacter(std::string_view pattern);
/// The prosign a bracket key stands for, in backslash form: "[" \\KN, "]" \\SK, "{" \\AR,
/// "}" \\AS, "|" \\AA; "" for any other character.
std::string_view bracketProsign(char c);
/// The station's table, entry i for code i + 33: filled from the built-in patterns at start-up.
using MorseTable = std::array<std::string, 58>;
/// Fills `table` from the built-in patterns.
void fillMorseTable(MorseTable& table);
/// The pattern of a character code: the table entry for 33-90, else empty.
std::string lookupPattern(const MorseTable& table, int code);

}  // namespace velkar::morse
