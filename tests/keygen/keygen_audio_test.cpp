// Receiver audio from the key-line generator: the stated SNR is what the samples hold,
// edges are raised cosines that keep each mark's length, fading and the second signal
// are where they are asked to be, a seed repeats exactly, and the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "keygen/keygen.h"

namespace velkar::keygen {
namespace {

// One mark of `markMs` between idle stretches.
std::vector<platform::WaveStep> oneMark(double leadMs, double markMs, double tailMs) {
  return {{false, leadMs}, {true, markMs}, {false, tailMs}};
}

double power(const std::vector<float>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return sum / static_cast<double>(to - from);
}

// Power of the component at `hz` (a single-bin DFT over [from, to)).
double tonePower(const std::vector<float>& s, int rate, double hz, std::size_t from, std::size_t to) {
  double re = 0, im = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double a = 2 * std::numbers::pi * hz * static_cast<double>(i) / rate;
    re += s[i] * std::cos(a);
    im += s[i] * std::sin(a);
  }
  const double n = static_cast<double>(to - from);
  return 2 * (re * re + im * im) / (n * n);
}

TEST(KeygenAudio, NoiseHoldsTheStatedSnr) {
  struct Case {
    int rate;
    double snr;
  };
  for (const Case c : {Case{8000, 0}, Case{48000, -6}, Case{8000, 20}}) {
    SCOPED_TRACE(::testing::Message() << c.rate << " samples/s, SNR " << c.snr);
    AudioSettings a;
    a.sampleRate = c.rate;
    a.levelDbfs = -20;
    const auto steps = oneMark(0, 10000, 0);
    const std::vector<float> clean = renderAudio(steps, a, 3);
    a.snrDb = c.snr;
    const std::vector<float> noisy = renderAudio(steps, a, 3);
    ASSERT_EQ(clean.size(), noisy.size());
    std::vector<float> noise(clean.size());
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = noisy[i] - clean[i];
    const std::size_t from = clean.size() / 10, to = clean.size() * 9 / 10;  // clear of the edges
    const double carrier = power(clean, from, to);
    EXPECT_NEAR(std::pow(10.0, -20 / 10.0) / 2, carrier, 1e-5);  // a peak of -20 dBFS
    const double in2500 = power(noise, from, to) * 2500 / (c.rate / 2.0);
    EXPECT_NEAR(c.snr, 10 * std::log10(carrier / in2500), 0.1);
  }
  EXPECT_NEAR(6.99, snrInBandwidth(0, 2500, 500), 0.01);
}

TEST(KeygenAudio, RaisedCosineEdgesKeepTheMarkLength) {
  AudioSettings a;
  a.pitchHz = 1000;  // 8 samples a cycle: the envelope is read off the peaks
  a.levelDbfs = 0;
  for (double rise : {0.0, 5.0, 10.0}) {
    SCOPED_TRACE(rise);
    a.riseMs = rise;
    const std::vector<float> s = renderAudio(oneMark(100, 60, 100), a, 1);
    // The envelope: the largest magnitude over each cycle.
    std::vector<double> env(s.size() / 8);
    for (std::size_t c = 0; c < env.size(); ++c)
      for (std::size_t k = 0; k < 8; ++k) env[c] = std::max(env[c], std::fabs(static_cast<double>(s[8 * c + k])));
    std::size_t first = env.size(), last = 0;
    for (std::size_t c = 0; c < env.size(); ++c)
      if (env[c] >= 0.5) {
        first = std::min(first, c);
        last = c + 1;
      }
    // Above half amplitude for the mark's 60 ms (60 cycles), a rise/2 after its edges.
    EXPECT_NEAR(60, static_cast<double>(last - first), 1.5);
    EXPECT_NEAR(100 + rise / 2, static_cast<double>(first), 1.5);
    // The rise is gradual: a quarter of the way up it is still well short of full.
    if (rise > 0) {
      EXPECT_LT(env[static_cast<std::size_t>(100 + rise / 4)], 0.3);
    }
  }
}

TEST(KeygenAudio, FadingAndTheSecondSignal) {
  AudioSettings a;
  a.levelDbfs = -10;
  a.qsbHz = 0.5;
  a.qsbDb = 10;
  const std::vector<float> faded = renderAudio(oneMark(0, 4000, 0), a, 1);
  // 0.5 Hz: strongest at 0.5 s (+5 dB), weakest at 1.5 s (-5 dB).
  auto levelAt = [&](double seconds) {
    const auto i = static_cast<std::size_t>(seconds * 8000);
    return 10 * std::log10(power(faded, i - 200, i + 200) / (std::pow(10.0, -1.0) / 2));
  };
  EXPECT_NEAR(5, levelAt(0.5), 0.2);
  EXPECT_NEAR(-5, levelAt(1.5), 0.2);

  AudioSettings q;
  q.levelDbfs = -10;
  q.qrmOffsetHz = 150;
  q.qrmDb = -6;
  const std::vector<float> both = renderAudio(oneMark(0, 20000, 0), q, 1);
  // The other station keys on and off; over 20 s its loudest second sits 6 dB down.
  double loudest = 0;
  for (std::size_t i = 0; i + 8000 <= both.size(); i += 400)
    loudest = std::max(loudest, tonePower(both, 8000, 850, i, i + 400));
  const double wanted = tonePower(both, 8000, 700, 8000, 16000);
  EXPECT_NEAR(-6, 10 * std::log10(loudest / wanted), 0.5);
  EXPECT_LT(tonePower(both, 8000, 1000, 8000, 16000), wanted * 1e-4);
}

TEST(KeygenAudio, SameSeedSameSamples) {
  AudioSettings a;
  a.snrDb = 0;
  a.qrmOffsetHz = -200;
  const auto steps = oneMark(50, 300, 50);
  EXPECT_EQ(renderAudio(steps, a, 5), renderAudio(steps, a, 5));
  EXPECT_NE(renderAudio(steps, a, 5), renderAudio(steps, a, 6));
  // Without noise nothing clips at the automatic level; with it the peaks stay inside.
  for (const float v : renderAudio(steps, a, 5)) ASSERT_LE(std::fabs(v), 1.0f);
}

TEST(KeygenAudio, CommandLine) {
  KeygenCommand c;
  std::string error;
  ASSERT_TRUE(parseKeygenArgs({"--audio", "x.wav", "--pitch", "650", "--snr=-6", "--qsb", "0.2,10", "--qrm", "-150,-6",
                               "--rise", "3", "--rate", "48000", "-w", "30", "CQ"},
                              c, error))
      << error;
  EXPECT_EQ("x.wav", c.audioPath);
  EXPECT_DOUBLE_EQ(650, c.audio.pitchHz);
  EXPECT_DOUBLE_EQ(-6, c.audio.snrDb.value());
  EXPECT_DOUBLE_EQ(0.2, c.audio.qsbHz);
  EXPECT_DOUBLE_EQ(10, c.audio.qsbDb);
  EXPECT_DOUBLE_EQ(-150, c.audio.qrmOffsetHz.value());
  EXPECT_DOUBLE_EQ(-6, c.audio.qrmDb);
  EXPECT_DOUBLE_EQ(3, c.audio.riseMs);
  EXPECT_EQ(48000, c.audio.sampleRate);

  struct Bad {
    std::vector<std::string> args;
    const char* error;
  };
  const Bad bad[] = {
      {{"--rate", "44100", "X"}, "--rate: \"44100\" is not 8000 or 48000"},
      {{"--qsb", "0.2", "X"}, "--qsb: \"0.2\" is not HZ,DB (0 to 10 Hz, 0 to 40 dB)"},
      {{"--qsb", "0,10", "X"}, "--qsb: \"0,10\" is not HZ,DB (0 to 10 Hz, 0 to 40 dB)"},
      {{"--qrm", "150,x", "X"}, "--qrm: \"150,x\" is not OFFSET_HZ,REL_DB (-2000 to 2000 Hz, -60 to 20 dB)"},
      {{"--pitch", "3900", "X"}, "the tones must lie between 50 Hz and 45% of the sample rate"},
      {{"--pitch", "100", "--qrm", "-80,0", "X"}, "the tones must lie between 50 Hz and 45% of the sample rate"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.error);
    KeygenCommand command;
    error.clear();
    EXPECT_FALSE(parseKeygenArgs(b.args, command, error));
    EXPECT_EQ(b.error, error);
  }
}

}  // namespace
}  // namespace velkar::keygen
