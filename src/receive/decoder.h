// Receive decoding: an element pattern ("." dit, "-" dah, first element first) to one
// printable character. The pattern's length picks a table and its elements, read as
// the bits of a number (dash 1, first element most significant), pick the entry.
#pragma once
#include <string>

#include "platform/terminal/screen.h"

namespace velkar::receive {

/// The character for a non-empty pattern: "*" for a code with no character, "X" for 7 or more elements.
char decodePattern(const std::string& pattern);
/// The character a sender on the air means by a non-empty pattern, in the international
/// code ("-...-" is "=", ".-.-." "+"); "*" for a pattern that is no character.
char decodeOnAir(const std::string& pattern);
/// Prints the character for `pattern` at the text cursor with no line end; returns it.
char decodeCharacter(platform::Screen& screen, const std::string& pattern);

}  // namespace velkar::receive
