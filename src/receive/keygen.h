// The key-line generator: a text keyed as a hand sender would, as a waveform of key-down
// and key-up steps for the receiver's replay ("<0|1> <milliseconds>" lines). Imperfections
// are seeded and repeatable: jitter, a dah/dit ratio, speed drift, Farnsworth spacing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port_bus.h"

namespace velkar::receive {

struct KeygenSettings {
  double wpm = 20;            // [WPM] character speed at the start of the text
  double endWpm = 0;          // [WPM] at the last character, linearly from `wpm`; 0 = no drift
  double jitter = 0;          // standard deviation of each mark and space [fraction of its length]
  double dahRatio = 3;        // [dits] length of a dah
  double farnsworthWpm = 0;   // [WPM] overall speed, spaces stretched to reach it; 0 = standard spacing
  std::uint64_t seed = 1;
  double leadMs = 200;        // [ms] idle before the first mark
  double tailMs = -1;         // [ms] idle after the last mark; < 0 = 10 dots at the final speed, at least 500
};

/// The elements a sender keys for a character ("." dit, "-" dah), "" when it has none.
std::string keyPattern(char c);

/// The waveform of `text`: lead idle, marks and spaces, tail idle. Letters are keyed upper
/// case, a run of blanks is one word space, "\AR" keys two characters run together.
/// Throws std::invalid_argument naming a character that cannot be keyed.
std::vector<platform::WaveStep> generateWaveform(const std::string& text, const KeygenSettings& settings);

/// The waveform as "<0|1> <milliseconds>" lines, milliseconds to 3 decimals.
std::string formatWaveform(const std::vector<platform::WaveStep>& steps);

/// What the command line asked for.
struct KeygenCommand {
  KeygenSettings settings;
  std::string text;        // from the arguments, joined with blanks
  std::string textFile;    // or from this file ("-" standard input)
  std::string outputPath;  // "" = standard output
  bool help = false;
};

/// Parses the arguments after the program name; false with `error` set on bad usage.
bool parseKeygenArgs(const std::vector<std::string>& args, KeygenCommand& command, std::string& error);
/// The --help text.
std::string keygenUsage();

}  // namespace velkar::receive
