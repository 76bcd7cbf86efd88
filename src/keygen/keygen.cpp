// Keying a text as a hand sender would. Lengths are in milliseconds; a dot lasts
// 1200 / WPM. Jitter draws one Gaussian per mark and space from our own Box-Muller
// transform over std::mt19937_64, so a seed gives the same waveform everywhere.
#include "keygen/keygen.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>

#include "core/command_line.h"
#include "core/text.h"
#include "morse/code_table.h"

namespace velkar::keygen {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The cast matters because isprint is undefined for negative values; a byte 0xE9 is reported as
// "code 233".
std::string describe(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "code %d", static_cast<unsigned char>(c));
  return buf;
}

// One keyed character: its elements and whether a word space follows it.
struct Keyed {
  // For a prosign this holds the elements of both characters, with nothing to mark where they
  // join.
  std::string pattern;
  bool wordEnds = false;
};

// Turns the text into patterns before any step is built, so a character that cannot be keyed
// throws without a partial waveform.
std::vector<Keyed> splitText(const std::string& text) {
  std::vector<Keyed> out;
  auto patternOf = [](char c) {
    std::string p = keyPattern(c);
    if (p.empty()) throw std::invalid_argument("cannot key " + describe(c));
    return p;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isBlank(c)) {
      // Blanks before the first character are dropped, and a run of blanks just sets the same flag
      // again.
      if (!out.empty()) out.back().wordEnds = true;
      continue;
    }
    if (c == '\\') {
      // A prosign: the next two characters run together as one.
      if (i + 2 >= text.size() || isBlank(text[i + 1]) || isBlank(text[i + 2]))
        throw std::invalid_argument("a backslash must be followed by two characters");
      // "\AR" joins ".-" and ".-." into ".-.-.", so the gap at the join is one dot instead of
      // three.
      out.push_back({patternOf(text[i + 1]) + patternOf(text[i + 2])});
      i += 2;
      continue;
    }
    out.push_back({patternOf(c)});
  }
  return out;
}

// Collects the steps so that neighbours differ in level and each length is positive. It keeps a
// reference to the settings, which must outlive it.
class Builder {
 public:
  explicit Builder(const KeygenSettings& s) : s_(s), noise_(s.seed) {}

  // A mark or space of nominal length `ms`, jittered. A hand never keys a zero or
  // negative length, so a deviate is held at a tenth of the nominal length.
  void keyed(bool level, double ms) {
    // Each jittered mark or space takes one deviate, so adding or reordering calls changes the
    // waveform of a given seed. With jitter 0.1 and a deviate of -1.5, 60 ms becomes 51 ms.
    if (s_.jitter > 0) ms *= std::max(0.1, 1.0 + s_.jitter * noise_.next());
    exact(level, ms);
  }
  // Used directly for lead and tail, which keep their stated length and take no deviate.
  void exact(bool level, double ms) {
    // A lead of 0 leaves no step at all, and the waveform then starts with the first mark.
    if (ms <= 0) return;
    if (!steps_.empty() && steps_.back().level == level) {
      // Lead and tail meet here when the text has no characters: at the default settings 200 ms
      // and 600 ms become one idle step of 800 ms.
      steps_.back().milliseconds += ms;
    } else {
      steps_.push_back({level, ms});
    }
  }
  // Moves the steps out, so it must be the last call on a builder.
  std::vector<platform::WaveStep> take() { return std::move(steps_); }

 private:
  const KeygenSettings& s_;
  Gaussian noise_;
  std::vector<platform::WaveStep> steps_;
};

}  // namespace

// Each pair of uniform draws yields two deviates: the cosine one is returned at once and the sine
// one is kept for the next call.
double Gaussian::next() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  const double u1 = 1.0 - uniform();  // (0, 1]: the logarithm stays finite
  // Drawn in a statement of its own, after u1, because the order of the two draws is part of what
  // a seed reproduces.
  const double u2 = uniform();
  const double radius = std::sqrt(-2.0 * std::log(u1));
  const double angle = 2.0 * std::numbers::pi * u2;
  spare_ = radius * std::sin(angle);
  haveSpare_ = true;
  return radius * std::cos(angle);
}

std::string keyPattern(char c) { return std::string(morse::internationalPattern(c)); }

std::vector<platform::WaveStep> generateWaveform(const std::string& text, const KeygenSettings& s) {
  const std::vector<Keyed> chars = splitText(text);
  Builder out(s);
  out.exact(false, s.leadMs);
  // Declared outside the loop because the tail needs the dot length of the last character; without
  // characters the starting speed counts.
  double dotMs = 1200.0 / s.wpm;
  const size_t n = chars.size();
  for (size_t i = 0; i < n; ++i) {
    // The speed drifts evenly from the first character to the last.
    double wpm = s.wpm;
    // From 20 to 30 WPM over three characters the speeds are 20, 25 and 30. A single character
    // stays at the starting speed, which also avoids dividing by zero.
    if (s.endWpm > 0 && n > 1) wpm += (s.endWpm - s.wpm) * static_cast<double>(i) / static_cast<double>(n - 1);
    dotMs = 1200.0 / wpm;
    const std::string& p = chars[i].pattern;
    for (size_t k = 0; k < p.size(); ++k) {
      if (k > 0) out.keyed(false, dotMs);
      out.keyed(true, p[k] == '.' ? dotMs : s.dahRatio * dotMs);
    }
    // The last character is followed by the tail alone, so a blank at the end of the text adds no
    // word space.
    if (i + 1 == n) break;
    double charGap = 3 * dotMs, wordGap = 7 * dotMs;
    // Compared with the drifted speed of this character: once the text has slowed to the overall
    // speed or below, the standard gaps of 3 and 7 dots apply.
    if (s.farnsworthWpm > 0 && s.farnsworthWpm < wpm) {
      // Characters stay at their speed; the spaces of a PARIS word (19 dots' worth) are
      // stretched so that the word with its space lasts 60 / overall speed seconds.
      const double spacing = 60000.0 / s.farnsworthWpm - 31 * dotMs;
      // Characters at 20 WPM with 10 overall: 6000 - 31 * 60 = 4140 ms of spacing, so about 654 ms
      // between characters and 1525 ms between words.
      charGap = spacing * 3 / 19;
      wordGap = spacing * 7 / 19;
    }
    out.keyed(false, chars[i].wordEnds ? wordGap : charGap);
  }
  // A negative tailMs asks for the automatic tail: 600 ms when the text ends at 20 WPM, but 500 at
  // 30 WPM, where ten dots are only 400.
  out.exact(false, s.tailMs >= 0 ? s.tailMs : std::max(500.0, 10 * dotMs));
  return out.take();
}

std::string formatWaveform(const std::vector<platform::WaveStep>& steps) {
  std::string out;
  char buf[64];
  for (const auto& step : steps) {
    std::snprintf(buf, sizeof buf, "%.3f", step.milliseconds);
    std::string ms = buf;
    while (ms.back() == '0') ms.pop_back();
    // Three decimals are printed first, so the zeros stripped above stop at the point at the
    // latest: 100.000 becomes "100." and then "100", while 62.500 stays "62.5".
    if (ms.back() == '.') ms.pop_back();
    out += step.level ? "1 " : "0 ";
    out += ms;
    out += '\n';
  }
  return out;
}

namespace {

bool parseReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // The whole text must be used up, so "20x" fails. strtod also reads "inf" and "nan", which the
  // finite check refuses. The value may have been overwritten even when the result is false.
  return end == text.c_str() + text.size() && std::isfinite(value);
}

}  // namespace

namespace {

// An option added here also needs a branch in parseKeygenArgs, whose handler otherwise accepts it
// without effect.
const std::vector<core::OptionDef> kKeygenOptions = {
    {"help", 'h', false},     {"version", 0, false},   {"wpm", 'w', true}, {"to-wpm", 0, true}, {"jitter", 0, true},
    {"dah-ratio", 0, true},   {"farnsworth", 0, true}, {"lead", 0, true},  {"tail", 0, true},   {"seed", 0, true},
    {"text-file", 'f', true}, {"output", 'o', true},   {"audio", 0, true}, {"pitch", 0, true},  {"snr", 0, true},
    {"rise", 0, true},        {"rate", 0, true},       {"qsb", 0, true},   {"qrm", 0, true},
};

}  // namespace

// Options are stored as they are read; checks that compare two of them wait until all are in, so
// their order on the command line does not matter.
bool parseKeygenArgs(const std::vector<std::string>& args, KeygenCommand& command, std::string& error) {
  KeygenSettings& s = command.settings;
  std::vector<std::string> words;
  // Returns "" to accept an option or the message that refuses it.
  const auto onOption = [&](const core::OptionDef& def, const std::string& value) -> std::string {
    const std::string arg = std::string("--") + def.name;
    if (arg == "--help") {
      command.help = true;
      return "";
    }
    if (arg == "--version") {
      command.version = true;
      return "";
    }
    // A number within [low, high]; jitter also takes a percentage ("10%").
    auto number = [&](double& into, double low, double high, bool percent = false) {
      std::string v = value;
      double scale = 1;
      if (percent && !v.empty() && v.back() == '%') {
        v.pop_back();
        scale = 0.01;
      }
      double x = 0;
      // The limits apply after scaling: for jitter "10%" becomes 0.1, while "95%" is refused as
      // above 0.9.
      if (!parseReal(v, x) || x * scale < low || x * scale > high) {
        char range[96];
        std::snprintf(range, sizeof range, "a number from %g to %g", low, high);
        error = arg + ": \"" + value + "\" is not " + range;
        return false;
      }
      // Reached only for a valid number, so a refused one leaves the setting unchanged.
      into = x * scale;
      return true;
    };
    bool ok = true;
    if (arg == "--wpm") {
      ok = number(s.wpm, 1, 100);
    } else if (arg == "--to-wpm") {
      ok = number(s.endWpm, 1, 100);
    } else if (arg == "--jitter") {
      ok = number(s.jitter, 0, 0.9, true);
    } else if (arg == "--dah-ratio") {
      ok = number(s.dahRatio, 1.5, 10);
    } else if (arg == "--farnsworth") {
      ok = number(s.farnsworthWpm, 1, 100);
    } else if (arg == "--lead") {
      ok = number(s.leadMs, 0, 3600000);
    } else if (arg == "--tail") {
      ok = number(s.tailMs, 0, 3600000);
    } else if (arg == "--audio") {
      command.audioPath = value;
    } else if (arg == "--pitch") {
      ok = number(command.audio.pitchHz, 100, 4000);
    } else if (arg == "--snr") {
      double db = 0;
      ok = number(db, -40, 80);
      // Giving the option is what turns the noise on, so 0 dB is a real setting and differs from
      // none.
      command.audio.snrDb = db;
    } else if (arg == "--rise") {
      ok = number(command.audio.riseMs, 0, 50);
    } else if (arg == "--rate") {
      double r = 0;
      ok = number(r, 8000, 48000);
      // The range check alone would let rates between the two through.
      if (ok && r != 8000 && r != 48000) {
        error = arg + ": \"" + value + "\" is not 8000 or 48000";
        ok = false;
      }
      command.audio.sampleRate = static_cast<int>(r);
    } else if (arg == "--qsb" || arg == "--qrm") {
      // Two numbers: HZ,DB for fading, OFFSET_HZ,REL_DB for the second signal.
      const size_t comma = value.find(',');
      double first = 0, second = 0;
      const bool qsb = arg == "--qsb";
      // The tests run left to right, so the value is split only once a comma is known to exist,
      // and the ranges see only parsed numbers.
      if ((comma == std::string::npos || !parseReal(value.substr(0, comma), first) ||
           !parseReal(value.substr(comma + 1), second) ||
           (qsb ? (first <= 0 || first > 10 || second < 0 || second > 40)
                : (std::fabs(first) > 2000 || second < -60 || second > 20)))) {
        error = arg + ": \"" + value + "\" is not " +
                (qsb ? "HZ,DB (0 to 10 Hz, 0 to 40 dB)" : "OFFSET_HZ,REL_DB (-2000 to 2000 Hz, -60 to 20 dB)");
        ok = false;
      }
      if (ok && qsb) {
        command.audio.qsbHz = first;
        command.audio.qsbDb = second;
      } else if (ok) {
        command.audio.qrmOffsetHz = first;
        command.audio.qrmDb = second;
      }
    } else if (arg == "--seed") {
      char* end = nullptr;
      // strtoull reports overflow only through errno, so an old value must be cleared first. It
      // also turns "-1" into a huge number without an error, hence the test for a minus sign.
      errno = 0;
      s.seed = std::strtoull(value.c_str(), &end, 10);
      if (value.empty() || value[0] == '-' || *end != '\0' || errno == ERANGE) {
        error = arg + ": \"" + value + "\" is not a whole number";
        ok = false;
      }
    } else if (arg == "--text-file") {
      command.textFile = value;
    } else if (arg == "--output") {
      command.outputPath = value;
    }
    return ok ? "" : error;
  };
  error = core::parseCommandLine(args, kKeygenOptions, onOption, words);
  if (!error.empty()) return false;
  // Help and version need no text, so they return before the checks below.
  if (command.help || command.version) return true;
  for (const auto& w : words) command.text += (command.text.empty() ? "" : " ") + w;
  if (!command.textFile.empty() && !words.empty()) {
    error = "give the text either as arguments or with --text-file, not both";
    return false;
  }
  if (command.textFile.empty() && words.empty()) {
    error = "no text to key";
    return false;
  }
  // Only the starting speed is checked here; generateWaveform handles a drift that falls below the
  // overall speed.
  if (s.farnsworthWpm > 0 && s.farnsworthWpm > s.wpm) {
    error = "--farnsworth must not be faster than --wpm";
    return false;
  }
  const AudioSettings& a = command.audio;
  // The second signal widens the range on its own side only: pitch 700 with offset -300 spans 400
  // to 700 Hz. At 8000 samples/s the upper tone must stay below 3600 Hz.
  const double highest = a.pitchHz + std::max(0.0, a.qrmOffsetHz.value_or(0));
  const double lowest = a.pitchHz + std::min(0.0, a.qrmOffsetHz.value_or(0));
  if (highest >= 0.45 * a.sampleRate || lowest < 50) {
    error = "the tones must lie between 50 Hz and 45% of the sample rate";
    return false;
  }
  // The second signal runs 15% faster than the quicker end of the text: 23 WPM for a steady 20.
  command.audio.qrmWpm = 1.15 * (s.endWpm > 0 ? std::max(s.wpm, s.endWpm) : s.wpm);
  return true;
}

// The defaults quoted here repeat the initial values in KeygenSettings and AudioSettings and must
// change with them.
std::string keygenUsage() {
  return "Usage: velkar-keygen [options] TEXT...\n"
         "Writes the key-line waveform of TEXT, keyed as by hand, for velkar --rx-replay:\n"
         "one \"<0|1> <milliseconds>\" line per key-down (1) or key-up (0) period.\n"
         "\n"
         "  -w, --wpm N          character speed in words per minute (default 20)\n"
         "      --to-wpm N       drift evenly to N WPM by the last character\n"
         "      --jitter F       standard deviation of every mark and space, as a fraction\n"
         "                       of its length (0.1 or 10%; default 0)\n"
         "      --dah-ratio R    length of a dah in dits (default 3)\n"
         "      --farnsworth N   overall speed: characters at --wpm, spaces stretched\n"
         "      --seed N         seed of the jitter and the noise (default 1); a seed repeats exactly\n"
         "      --lead MS        idle time before the first mark (default 200)\n"
         "      --tail MS        idle time after the last mark (default 10 dots, at least 500)\n"
         "  -f, --text-file FILE read the text from FILE (\"-\" standard input)\n"
         "  -o, --output FILE    write to FILE instead of standard output\n"
         "\n"
         "Receiver audio (16-bit mono WAV) instead of, or as well as, the waveform:\n"
         "      --audio FILE     write the keyed text as a tone to FILE\n"
         "      --pitch HZ       the tone (default 700)\n"
         "      --rate N         8000 or 48000 samples/s (default 8000)\n"
         "      --snr DB         add white noise: carrier over noise power in 2500 Hz\n"
         "      --qsb HZ,DB      fading at HZ, DB deep around the stated level\n"
         "      --qrm OFFSET,DB  a second CW signal OFFSET Hz away, DB relative\n"
         "      --rise MS        raised-cosine rise and fall of each mark (default 5)\n"
         "  -h, --help           show this help\n"
         "      --version        show the version and the licence\n"
         "\n"
         "Letters, digits and . , ? / = + - ( ) ' : \" @ are keyed; blanks separate words;\n"
         "\\AR keys A and R run together as one character.\n";
}

}  // namespace velkar::keygen
