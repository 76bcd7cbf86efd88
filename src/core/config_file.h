// cw.dat: the ten settings, one item per line, numbers in plain decimal and texts in
// double quotes. A double quote inside a text is written as an apostrophe, so every
// text reads back as the one item it was.
#pragma once
#include <string>

#include "core/settings.h"

namespace velkar::core {

inline constexpr const char* kConfigFile = "cw.dat";

/// Reads the ten items; myCall gets its trailing blank and weightFactor its value. Numbers
/// the station cannot key safely are settled as the editors would take them: speed and
/// pitch rounded half up and clamped (5-60 WPM, 400-1200 Hz), the weight clamped to
/// 0.5-1.5; a delay count that is not positive, or so large that a dit at 5 WPM would
/// last over 2 s, becomes 6000 (calibrate now); a port base other than 3BC, 378 and 278
/// becomes 378, which the main screen then shows.
Settings readConfig(const std::string& path = kConfigFile);
/// `x` clamped to lo..hi and rounded half up, as an editor takes a typed number; a value
/// that is no number at all gives lo.
int wholeInRange(double x, int lo, int hi);
/// The weight as the main screen shows it ("0.75", "1", "1.5").
std::string weightTextFor(double weightFactor);
/// The file text SAVE writes.
std::string configText(const Settings& settings);
/// Writes cw.dat beside the old one and renames it into place.
void saveConfig(const Settings& settings, const std::string& path = kConfigFile);
/// A text as it is stored between quotes (double quotes become apostrophes).
std::string storedText(const std::string& text);
/// The leading number of a text (0 when it has none), as for the weight.
double leadingNumber(const std::string& text);

}  // namespace velkar::core
