// The tone generator judged on its samples: the raised-cosine rise and fall, the pitch
// by zero crossings, no jump anywhere in the wave, the tick limit and the beep.
#include "platform/audio/tone_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace velkar::platform {
namespace {

constexpr float kAmplitude = 0.45f;

std::vector<float> render(ToneGenerator& g, double seconds) {
  std::vector<float> out(static_cast<size_t>(std::lround(seconds * g.sampleRate())));
  g.render(out.data(), out.size());
  return out;
}

int signChanges(const std::vector<float>& s, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
  return n;
}

TEST(ToneGenerator, RisesAndFallsAlongARaisedCosineOverFiveMs) {
  // 1000 Hz at 48 kHz: 48 samples a cycle, so the sine peaks every 48 samples from 12 on
  // and the wave's crests trace the envelope.
  ToneGenerator g(48000, kAmplitude);
  g.tone(1000, 50);
  const auto on = render(g, 0.050);
  g.tone(1000, 0);
  const auto off = render(g, 0.010);
  const double ramp = 0.005 * 48000;
  EXPECT_EQ(0.0f, on[0]);
  for (size_t i = 12; i < on.size(); i += 48) {
    const double t = std::min(1.0, i / ramp);
    EXPECT_NEAR(kAmplitude * (0.5 - 0.5 * std::cos(std::numbers::pi * t)), on[i], 0.01 * kAmplitude) << i;
  }
  for (size_t i = 12; i < off.size(); i += 48) {
    const double t = std::min(1.0, i / ramp);
    EXPECT_NEAR(kAmplitude * (0.5 + 0.5 * std::cos(std::numbers::pi * t)), off[i], 0.01 * kAmplitude) << i;
  }
  for (size_t i = static_cast<size_t>(ramp) + 1; i < off.size(); ++i) ASSERT_EQ(0.0f, off[i]) << i;
  EXPECT_FALSE(g.sounding());
}

TEST(ToneGenerator, PitchByZeroCrossings) {
  struct Case {
    int rate;
    int hz;
  };
  for (const Case c : {Case{8000, 400}, Case{8000, 800}, Case{8000, 1200}, Case{16000, 1000}, Case{48000, 700}}) {
    SCOPED_TRACE(std::to_string(c.hz) + " Hz at " + std::to_string(c.rate));
    ToneGenerator g(c.rate);
    g.tone(c.hz, 50);
    const auto s = render(g, 1.2);
    // One second of steady tone after the rise: two sign changes per cycle.
    EXPECT_NEAR(2 * c.hz, signChanges(s, c.rate / 10, c.rate / 10 + c.rate), 2);
  }
}

TEST(ToneGenerator, NoJumpAtKeyDownKeyUpRekeyOrNewPitch) {
  const int rate = 8000;
  ToneGenerator g(rate, kAmplitude);
  std::vector<float> s;
  auto more = [&](int samples) {
    std::vector<float> part(samples);
    g.render(part.data(), part.size());
    s.insert(s.end(), part.begin(), part.end());
  };
  g.tone(500, 50);
  more(8);  // the first millisecond after key-down
  for (float x : s) EXPECT_LT(std::abs(x), 0.1f * kAmplitude);
  more(115);
  g.tone(500, 0);  // key up mid-cycle
  more(20);
  g.tone(500, 50);  // keyed again while still falling
  more(83);
  g.tone(600, 50);  // a new pitch while sounding
  more(97);
  g.tone(600, 0);
  more(60);
  // The steepest step a 600 Hz sine takes, plus the steepest step of the ramp; a gate
  // or a phase reset at a crest would step by up to the full amplitude.
  const double bound = kAmplitude * (2 * std::sin(std::numbers::pi * 600 / rate) + std::numbers::pi / (2 * 40));
  for (size_t i = 1; i < s.size(); ++i) ASSERT_LE(std::abs(s[i] - s[i - 1]), bound + 1e-4) << i;
  EXPECT_EQ(0.0f, s.back());
}

TEST(ToneGenerator, TickLimitAndBeep) {
  const int rate = 8000;
  {
    SCOPED_TRACE("a tone ends by itself after its ticks: 1 tick is 440 samples, then the fall");
    ToneGenerator g(rate);
    g.tone(800, 1);
    const auto s = render(g, 0.25);
    EXPECT_NE(0.0f, s[430]);
    for (size_t i = 440 + 40 + 1; i < s.size(); ++i) ASSERT_EQ(0.0f, s[i]) << i;
  }
  {
    SCOPED_TRACE("the beep is 100 ms at 1000 Hz, then the sidetone goes on alone");
    ToneGenerator g(rate);
    g.beep();
    const auto beep = render(g, 0.2);
    EXPECT_NEAR(2 * 90, signChanges(beep, 40, 760), 2);  // 90 ms of steady beep
    for (size_t i = 800 + 40 + 1; i < beep.size(); ++i) ASSERT_EQ(0.0f, beep[i]) << i;
    g.tone(800, 50);
    g.beep();
    const auto both = render(g, 0.7);
    EXPECT_NEAR(2 * 400, signChanges(both, 1600, 5600), 2);  // 0.2 s to 0.7 s: 800 Hz alone
  }
}

}  // namespace
}  // namespace velkar::platform
