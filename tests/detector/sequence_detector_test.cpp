// The sequence detector against the moment-by-moment one on the same baseband: weak
// marks and fades it reads where the other breaks dashes and makes dots of noise; noise
// alone makes no edge; a sender far slower than the timing it was made for keeps whole
// marks. Noise comes from fixed seeds, so every figure here is the same on every run.
#include "detector/sequence_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "keygen/keygen.h"
#include "receive/audio_receiver.h"

namespace velkar::detector {
namespace {

constexpr double kPitch = 700;

struct Baseband {
  std::vector<std::complex<double>> z;
  std::vector<bool> silent;
  double rate = 0;
};

// velkar-keygen's receiver audio for `text`, mixed down at its pitch.
Baseband keyedBaseband(const std::string& text, double wpm, double snrDb, double qsbDb, std::uint64_t seed) {
  keygen::KeygenSettings k;
  k.wpm = wpm;
  k.seed = seed;
  k.jitter = 0.05;
  k.leadMs = 800;  // a detector on its own learns the noise first
  keygen::AudioSettings a;
  a.pitchHz = kPitch;
  // A fade from the stated level down to qsbDb below it.
  a.snrDb = snrDb - qsbDb / 2;
  a.qsbDb = qsbDb;
  a.qsbHz = qsbDb > 0 ? 0.3 : 0;
  std::vector<float> samples = keygen::renderAudio(keygen::generateWaveform(text, k), a, seed + 100);
  samples.resize(samples.size() + 16000, 0.0f);  // two seconds of silence: everything decided
  WorkingRate work(8000);
  detector::Baseband base(work.rate());
  base.setPitch(kPitch);
  Baseband out;
  out.rate = base.rate();
  for (float v : samples) {
    double x = 0;
    bool silent = false;
    std::complex<double> z;
    bool zSilent = false;
    if (work.push(v, x, silent) && base.push(x, silent, z, zSilent)) {
      out.z.push_back(z);
      out.silent.push_back(zSilent);
    }
  }
  return out;
}

// Edges from the moment-by-moment detector (no timing) or from the search over the
// sender's standard timing at `wpm`.
std::vector<Edge> edgesOf(const Baseband& b, double wpm, bool sequenced, double timingWpm = 0) {
  const double unit = 1.2 / (timingWpm > 0 ? timingWpm : wpm);
  const KeyTiming timing{unit, 3 * unit, unit};
  SequenceDetector d(b.rate, 1.2 / wpm, nullptr, sequenced ? &timing : nullptr);
  EXPECT_EQ(sequenced, d.sequenced());
  for (std::size_t i = 0; i < b.z.size(); ++i) d.push(b.z[i], b.silent[i]);
  return d.takeEdges();
}

// The text the edges spell at the sender's standard timing.
std::string textOf(const std::vector<Edge>& edges, double wpm) {
  receive::TimingModel model(1.2 / wpm);
  receive::Assembler assembler;
  for (const Edge& e : edges) assembler.edge(e, model, false);
  assembler.advance(1e9, model);
  std::string text;
  for (const receive::Printed& p : assembler.take()) text += p.c;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j)
      next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
    row.swap(next);
  }
  return row[b.size()];
}

TEST(SequenceDetector, ReadsWeakAndFadingMarksTheMomentByMomentDetectorBreaks) {
  struct Case {
    const char* name;
    const char* text;
    double wpm, snrDb, qsbDb;
  };
  const Case cases[] = {
      // Dashes broken by dips of noise: 0 read as M O, T T O, or nothing.
      {"dashes at -8 dB", "0 0 0 0 0 0 0 0 0 0 0 0", 25, -8, 0},
      {"a QSO at -9 dB", "CQ CQ DE PA4V PA4V TEST 5NN 599 QTH AMSTERDAM NAME JOHN 73 GL TNX FER QSO K", 20, -9, 0},
      // Fading 12 dB below the stated level at 0.3 Hz: the troughs are at -9 dB.
      {"a fading QSO at +3 dB", "CQ CQ DE PA4V PA4V TEST 5NN 599 QTH AMSTERDAM NAME JOHN 73 GL TNX FER QSO K", 35, 3,
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t moments = 0, sequenced = 0, sent = 0;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      const Baseband b = keyedBaseband(c.text, c.wpm, c.snrDb, c.qsbDb, seed);
      moments += editDistance(c.text, textOf(edgesOf(b, c.wpm, false), c.wpm));
      sequenced += editDistance(c.text, textOf(edgesOf(b, c.wpm, true), c.wpm));
      sent += std::string(c.text).size();
    }
    EXPECT_LT(static_cast<double>(sequenced), 0.8 * static_cast<double>(moments))
        << sequenced << " against " << moments << " errors of " << sent;
  }
}

TEST(SequenceDetector, NoiseAloneMakesNoEdge) {
  // Six seconds of noise after a signal: the squelch shuts and nothing is keyed.
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    Baseband b = keyedBaseband("TEST", 25, 0, 0, seed);
    const std::size_t signal = b.z.size() - 2000;  // the two seconds of silence after it
    b.z.resize(signal);
    b.silent.resize(signal);
    const Baseband noise = keyedBaseband("", 25, 0, 0, seed + 10);
    for (int i = 0; i < 5; ++i)
      for (std::size_t j = 0; j + 2000 < noise.z.size(); ++j) {
        b.z.push_back(noise.z[j]);
        b.silent.push_back(false);
      }
    const std::vector<Edge> edges = edgesOf(b, 25, true);
    EXPECT_EQ("TEST", textOf(edges, 25));
    ASSERT_FALSE(edges.empty());
    EXPECT_LT(edges.back().at, 0.8 + 4.0);
  }
}

TEST(SequenceDetector, ASenderFarSlowerThanTheTimingKeepsWholeMarks) {
  // Made for 30 WPM, a 12 WPM answer: its dashes are seven and a half of the units
  // expected, longer than any length weighed one by one.
  const Baseband b = keyedBaseband("TEST 73", 12, 15, 0, 5);
  EXPECT_EQ("TEST 73", textOf(edgesOf(b, 12, true, 30), 12));
}

}  // namespace
}  // namespace velkar::detector
