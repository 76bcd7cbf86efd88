// The key-line generator: exact timing without jitter, spacing rules, drift, the jitter's
// statistics and repeatability, agreement with the decoder, and the command line.
#include "keygen/keygen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "receive/decoder.h"

namespace velkar::keygen {
namespace {

// Key-down lengths in order.
std::vector<double> marks(const std::vector<platform::WaveStep>& steps) {
  std::vector<double> out;
  for (const auto& s : steps)
    if (s.level) out.push_back(s.milliseconds);
  return out;
}

// When mark number n (from 0) starts.
double markStart(const std::vector<platform::WaveStep>& steps, int n) {
  // Adds up the steps before the wanted mark, key up and key down alike, so the lead counts too.
  double t = 0;
  for (const auto& s : steps) {
    // The && skips n-- on key-up steps, so n counts marks only. With n = 1 the first mark lowers
    // it to 0 and the second returns its start.
    if (s.level && n-- == 0) return t;
    t += s.milliseconds;
  }
  // Too few marks. No real start is negative, as times add up from 0.
  return -1;
}

// Each expected line is the key level and its milliseconds. At 60 ms a dot, the character space of
// 180 is 3 dots and the word space of 420 is 7. Blanks at either end add nothing, and the three
// inside make one word space.
TEST(Keygen, CleanWaveform) {
  KeygenSettings s;  // 20 WPM: a dot is 60 ms
  EXPECT_EQ(
      "0 200\n"
      "1 60\n0 60\n1 180\n"                                       // A
      "0 420\n"                                                   // word space
      "1 180\n0 60\n1 60\n0 60\n1 60\n0 60\n1 60\n"               // B
      "0 180\n"                                                   // character space
      "1 60\n0 60\n1 180\n0 60\n1 60\n0 60\n1 180\n0 60\n1 60\n"  // \AR run together
      "0 600\n",                                                  // tail of 10 dots
      formatWaveform(generateWaveform("  a   B\\AR ", s)));
  // A lead of 0 drops the first step altogether instead of writing "0 0". A tail given in
  // milliseconds replaces the 10 dots, and 1200 / 7 is printed as 171.429.
  s.leadMs = 0;
  s.tailMs = 12.5;
  s.wpm = 7;
  EXPECT_EQ("1 171.429\n0 12.5\n", formatWaveform(generateWaveform("E", s)));
}

TEST(Keygen, WordLengths) {
  // From the start of one PARIS to the start of the next: 50 dots, or 60 s / overall WPM.
  struct Case {
    const char* name;
    double wpm, farnsworth, dahRatio, ms;
  };
  // A farnsworth of 0 turns it off. At 10 overall a word takes 60000 / 10 = 6000 ms. PARIS has
  // four dahs, so a ratio of 4 adds 4 x 60 = 240 ms to the 3000.
  const Case cases[] = {
      {"20 WPM", 20, 0, 3, 3000},
      {"12 WPM", 12, 0, 3, 5000},
      {"Farnsworth 20 at 10", 20, 10, 3, 6000},
      {"Farnsworth no slower than the characters", 20, 20, 3, 3000},
      {"dah of 4 dits: 4 dahs add a dot each", 20, 0, 4, 3240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeygenSettings s;
    s.wpm = c.wpm;
    s.farnsworthWpm = c.farnsworth;
    s.dahRatio = c.dahRatio;
    const auto steps = generateWaveform("PARIS PARIS", s);
    // Mark 14 is the first of the second PARIS, counting from 0. Subtracting the start of mark 0
    // removes the lead.
    EXPECT_NEAR(c.ms, markStart(steps, 14) - markStart(steps, 0), 1e-6);  // PARIS has 14 marks
  }
}

// The speed, not the dot length, changes linearly: the middle E is sent at 15 WPM and lasts 80 ms,
// where halfway between 120 and 60 ms would be 90.
TEST(Keygen, DriftsEvenlyOverTheText) {
  KeygenSettings s;
  s.wpm = 10;
  s.endWpm = 20;
  const auto m = marks(generateWaveform("E E E E E", s));
  ASSERT_EQ(5u, m.size());
  EXPECT_DOUBLE_EQ(120, m[0]);
  EXPECT_DOUBLE_EQ(1200.0 / 15, m[2]);
  EXPECT_DOUBLE_EQ(60, m[4]);
}

// Each E is one dot, so 4000 letters give 4000 independent samples. The mean then strays by about
// 0.1 / sqrt(4000) = 0.0016, well within the tolerance of 0.006.
TEST(Keygen, JitterIsGaussianAndRepeatable) {
  KeygenSettings s;
  s.jitter = 0.1;
  const std::string text(4000, 'E');
  const auto steps = generateWaveform(text, s);
  double sum = 0, squares = 0;
  for (double ms : marks(steps)) {
    // The deviation as a share of the nominal dot: 66 ms gives 0.1.
    const double x = ms / 60 - 1;
    sum += x;
    squares += x * x;
  }
  const double mean = sum / 4000, sd = std::sqrt(squares / 4000 - mean * mean);
  EXPECT_NEAR(0, mean, 0.006);
  EXPECT_NEAR(0.1, sd, 0.006);

  // The random sequence depends on the seed in the settings and not on earlier calls, so a second
  // call repeats the first.
  EXPECT_EQ(formatWaveform(steps), formatWaveform(generateWaveform(text, s)));
  s.seed = 2;
  EXPECT_NE(formatWaveform(steps), formatWaveform(generateWaveform(text, s)));

  // Even a wild hand keys no length below a tenth of the nominal one.
  s.jitter = 0.9;
  // Gaps are checked as well as marks. The shortest nominal length is one 60 ms dot, so the floor
  // is 6 ms; the 1e-9 allows for rounding.
  for (const auto& step : generateWaveform(text, s)) EXPECT_GE(step.milliseconds, 6 - 1e-9);
}

TEST(Keygen, RefusesWhatItCannotKey) {
  const KeygenSettings s;
  // A character without a pattern, then a backslash followed by only one letter, at the end of the
  // text and before a space.
  for (const char* text : {"CQ~", "CQ \\A", "\\A B"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(generateWaveform(text, s), std::invalid_argument);
  }
  // EXPECT_THROW sees only the type of the exception, so the message is read in a catch.
  try {
    generateWaveform("CQ#", s);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ("cannot key '#'", e.what());
  }
}

// Sends each character's pattern through the decoder and expects the same character back, which
// ties the two tables together: a change to one alone shows up here.
TEST(Keygen, KeysWhatTheDecoderKnows) {
  // Every character the audio receiver prints comes back from the sender's pattern.
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.?/=+-@()':\"")) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_EQ(c, receive::decodeOnAir(keyPattern(c)));
  }
  EXPECT_EQ('-', receive::decodePattern(keyPattern('=')));  // the key line's double dash
  EXPECT_EQ(keyPattern('Q'), keyPattern('q'));
}

TEST(Keygen, CommandLine) {
  KeygenCommand ok;
  std::string error;
  // Words of the text may stand between options and are joined by one blank. A percentage is
  // turned into a fraction, so 10% becomes 0.1.
  ASSERT_TRUE(parseKeygenArgs({"--jitter=10%", "-w", "12", "--to-wpm", "18", "--seed", "42", "CQ", "DE", "-o", "w.txt",
                               "--farnsworth", "8", "--dah-ratio=3.5", "--tail", "0"},
                              ok, error))
      << error;
  EXPECT_EQ("CQ DE", ok.text);
  EXPECT_DOUBLE_EQ(0.1, ok.settings.jitter);
  EXPECT_DOUBLE_EQ(12, ok.settings.wpm);
  EXPECT_DOUBLE_EQ(18, ok.settings.endWpm);
  EXPECT_DOUBLE_EQ(8, ok.settings.farnsworthWpm);
  EXPECT_DOUBLE_EQ(3.5, ok.settings.dahRatio);
  EXPECT_DOUBLE_EQ(0, ok.settings.tailMs);
  EXPECT_EQ(42u, ok.settings.seed);
  EXPECT_EQ("w.txt", ok.outputPath);

  struct Bad {
    std::vector<std::string> args;
    const char* error;
  };
  // The whole message must match. A plain jitter of 2 is a fraction and therefore too large, and a
  // farnsworth of 20 is refused only because --wpm is 15.
  const Bad bad[] = {
      {{}, "no text to key"},
      {{"--wpm"}, "--wpm needs a value"},
      {{"--wpm", "0", "X"}, "--wpm: \"0\" is not a number from 1 to 100"},
      {{"--wpm", "fast", "X"}, "--wpm: \"fast\" is not a number from 1 to 100"},
      {{"--jitter", "2", "X"}, "--jitter: \"2\" is not a number from 0 to 0.9"},
      {{"--seed", "-1", "X"}, "--seed: \"-1\" is not a whole number"},
      {{"--wpm", "15", "--farnsworth", "20", "X"}, "--farnsworth must not be faster than --wpm"},
      {{"-f", "t.txt", "X"}, "give the text either as arguments or with --text-file, not both"},
      {{"--speed", "20", "X"}, "unknown option '--speed'"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.error);
    KeygenCommand command;
    // The string is shared by all rows, so a message left from the previous one must not remain.
    error.clear();
    EXPECT_FALSE(parseKeygenArgs(b.args, command, error));
    EXPECT_EQ(b.error, error);
  }
  // Help is accepted without any text, although an empty command line is refused above.
  KeygenCommand help;
  EXPECT_TRUE(parseKeygenArgs({"--help"}, help, error));
  EXPECT_TRUE(help.help);
}

}  // namespace
}  // namespace velkar::keygen
