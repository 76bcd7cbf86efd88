// The key-line generator: a text keyed as a hand sender would, as a waveform of key-down
// and key-up steps for the receiver's replay ("<0|1> <milliseconds>" lines). Imperfections
// are seeded and repeatable: jitter, a dah/dit ratio, speed drift, Farnsworth spacing.
// It also renders the keyed text as receiver audio: a tone in white noise, with fading
// and a second signal beside it, for tests and figures of the audio decoder.
#pragma once
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/ports/port_bus.h"

namespace velkar::keygen {

struct KeygenSettings {
  double wpm = 20;           // [WPM] character speed at the start of the text
  double endWpm = 0;         // [WPM] at the last character, linearly from `wpm`; 0 = no drift
  double jitter = 0;         // standard deviation of each mark and space [fraction of its length]
  double dahRatio = 3;       // [dits] length of a dah
  double farnsworthWpm = 0;  // [WPM] overall speed, spaces stretched to reach it; 0 = standard spacing
  std::uint64_t seed = 1;
  double leadMs = 200;  // [ms] idle before the first mark
  double tailMs = -1;   // [ms] idle after the last mark; < 0 = 10 dots at the final speed, at least 500
};

/// Standard normal deviates by our own Box-Muller transform over std::mt19937_64, so a
/// seed gives the same sequence on every platform and library.
class Gaussian {
 public:
  explicit Gaussian(std::uint64_t seed) : rng_(seed) {}
  double next();

 private:
  double uniform() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }  // [0, 1), top 53 bits
  std::mt19937_64 rng_;
  double spare_ = 0;
  bool haveSpare_ = false;
};

/// The elements a sender keys for a character ("." dit, "-" dah), "" when it has none.
std::string keyPattern(char c);

/// The waveform of `text`: lead idle, marks and spaces, tail idle. Letters are keyed upper
/// case, a run of blanks is one word space, "\AR" keys two characters run together.
/// Throws std::invalid_argument naming a character that cannot be keyed.
std::vector<platform::WaveStep> generateWaveform(const std::string& text, const KeygenSettings& settings);

/// The waveform as "<0|1> <milliseconds>" lines, milliseconds to 3 decimals.
std::string formatWaveform(const std::vector<platform::WaveStep>& steps);

/// How the keyed text sounds in the receiver.
struct AudioSettings {
  int sampleRate = 8000;              // [samples per second]
  double pitchHz = 700;               // [Hz]
  double driftHz = 0;                 // [Hz] the tone moves evenly by this much by the end
  std::optional<double> snrDb;        // [dB] carrier over noise power in 2500 Hz; none = no noise
  double qsbHz = 0;                   // [Hz] fading rate; 0 = none
  double qsbDb = 0;                   // [dB] fading depth, half above and half below the stated level
  std::optional<double> qrmOffsetHz;  // [Hz] a second CW signal this far from the pitch
  double qrmDb = 0;                   // [dB] its level relative to the wanted carrier
  double qrmWpm = 23;                 // [WPM] its speed
  double riseMs = 5;                  // [ms] raised-cosine rise and fall of every mark
  std::optional<double> levelDbfs;    // [dBFS] carrier peak; none = as loud as fits without clipping
};

/// SNR in `toHz` of noise bandwidth for a figure stated in `fromHz`.
double snrInBandwidth(double snrDb, double fromHz, double toHz);

/// The waveform as receiver audio, one sample per 1/sampleRate s in [-1, 1]: the carrier
/// follows the key with raised-cosine edges (each edge centred half a rise after the
/// step, so marks keep their length). Noise and the second signal come from `seed`.
std::vector<float> renderAudio(const std::vector<platform::WaveStep>& steps, const AudioSettings& audio,
                               std::uint64_t seed);

/// What the command line asked for.
struct KeygenCommand {
  KeygenSettings settings;
  AudioSettings audio;
  std::string audioPath;   // --audio: write receiver audio to this WAV file
  std::string text;        // from the arguments, joined with blanks
  std::string textFile;    // or from this file ("-" standard input)
  std::string outputPath;  // "" = standard output
  bool help = false;
  bool version = false;
};

/// Parses the arguments after the program name; false with `error` set on bad usage.
bool parseKeygenArgs(const std::vector<std::string>& args, KeygenCommand& command, std::string& error);
/// The --help text.
std::string keygenUsage();

}  // namespace velkar::keygen
