// Receive decoding: an element pattern to one printable character ("*" when unknown).
#pragma once
#include <string>

#include "core/station.h"

namespace velkar::receive {

/// The character for a non-empty pattern of "." and "-".
char decodePattern(const std::string& pattern);
/// Prints the character for `pattern` at the text cursor with no line end.
void decodeCharacter(core::Station& st, const std::string& pattern);

}  // namespace velkar::receive
