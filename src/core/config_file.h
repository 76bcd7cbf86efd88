// cw.dat: the ten settings, one item per line, numbers in plain decimal and texts in
// double quotes. A double quote inside a text is written as an apostrophe, so every
// text reads back as the one item it was.
#pragma once
#include <string>

#include "core/program_state.h"

namespace velkar::core {

inline constexpr const char* kConfigFile = "cw.dat";

/// Reads the ten items; myCall gets its trailing blank and weightFactor its value.
void readConfig(ProgramState& state, const std::string& path = kConfigFile);
/// The file text SAVE writes.
std::string configText(const ProgramState& state);
/// Writes cw.dat beside the old one and renames it into place.
void saveConfig(const ProgramState& state, const std::string& path = kConfigFile);
/// A text as it is stored between quotes (double quotes become apostrophes).
std::string storedText(const std::string& text);
/// The leading number of a text (0 when it has none), as for the weight.
double leadingNumber(const std::string& text);

}  // namespace velkar::core
