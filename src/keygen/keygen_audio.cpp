// Receiver audio of a keyed text. Power conventions: a carrier of peak amplitude A has
// power A^2 / 2; white noise of variance s^2 at rate fs spreads it evenly over fs / 2 Hz,
// so the noise in 2500 Hz is s^2 * 2500 / (fs / 2). Fading swings the wanted carrier's
// level in dB along a sine; the interfering signal keys a CQ call of its own, with no fading.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "keygen/keygen.h"

namespace velkar::keygen {

namespace {

constexpr double kStatedBandwidth = 2500;  // [Hz] the bandwidth every SNR figure is stated in
constexpr double kHeadroom = 0.9;          // the loudest the automatic level lets a sample reach
constexpr double kNoisePeak = 4.5;         // noise peaks counted in the headroom [standard deviations]
constexpr std::uint64_t kNoiseStream = 0x9E3779B97F4A7C15ull;  // keeps noise apart from the jitter draws

// Adds the carrier envelope of `steps`, scaled by `gain`, into `env`: each mark rises and
// falls along a raised cosine of `rise` samples that starts at its edge.
void addEnvelope(const std::vector<platform::WaveStep>& steps, double rate, double rise, std::vector<float>& env) {
  double t = 0;  // [ms]
  const auto n = static_cast<long long>(env.size());
  auto shape = [rise](double x) {  // 0 before the edge, 1 a rise after it
    if (x <= 0) return 0.0;
    if (x >= rise) return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x / rise);
  };
  for (const auto& s : steps) {
    const double start = t * rate / 1000.0;
    t += s.milliseconds;
    if (!s.level) continue;
    const double end = t * rate / 1000.0;
    const auto first = std::max(0LL, static_cast<long long>(std::floor(start)));
    const auto last = std::min(n, static_cast<long long>(std::ceil(end + rise)) + 1);
    for (long long i = first; i < last; ++i) {
      const double x = static_cast<double>(i);
      const double v =
          rise > 0 ? std::min(shape(x - start), 1.0 - shape(x - end)) : (x >= start && x < end ? 1.0 : 0.0);
      env[static_cast<std::size_t>(i)] = std::max(env[static_cast<std::size_t>(i)], static_cast<float>(v));
    }
  }
}

double totalMs(const std::vector<platform::WaveStep>& steps) {
  double t = 0;
  for (const auto& s : steps) t += s.milliseconds;
  return t;
}

}  // namespace

double snrInBandwidth(double snrDb, double fromHz, double toHz) { return snrDb + 10.0 * std::log10(fromHz / toHz); }

std::vector<float> renderAudio(const std::vector<platform::WaveStep>& steps, const AudioSettings& a,
                               std::uint64_t seed) {
  const double rate = a.sampleRate;
  const auto count = static_cast<std::size_t>(std::ceil(totalMs(steps) * rate / 1000.0));
  const double rise = a.riseMs * rate / 1000.0;

  std::vector<float> wanted(count, 0.0f);
  addEnvelope(steps, rate, rise, wanted);
  std::vector<float> other;
  if (a.qrmOffsetHz) {
    // The other station calls CQ over and over for as long as the file lasts.
    KeygenSettings k;
    k.wpm = a.qrmWpm;
    k.jitter = 0.05;
    k.seed = seed + 1;
    k.leadMs = 150;
    k.tailMs = 0;
    std::string text;
    while (text.size() < 40 || totalMs(generateWaveform(text, k)) < totalMs(steps)) text += "CQ CQ DE W1AW W1AW K  ";
    other.assign(count, 0.0f);
    addEnvelope(generateWaveform(text, k), rate, rise, other);
  }

  // Noise relative to a carrier of amplitude 1, then the level that fits.
  double sigma = 0;
  if (a.snrDb) sigma = std::sqrt(0.5 / std::pow(10.0, *a.snrDb / 10.0) * (rate / 2.0) / kStatedBandwidth);
  const double qrmGain = a.qrmOffsetHz ? std::pow(10.0, a.qrmDb / 20.0) : 0.0;
  const double fadeTop = std::pow(10.0, a.qsbDb / 40.0);
  double amplitude = kHeadroom / (fadeTop + qrmGain + kNoisePeak * sigma);
  if (a.levelDbfs) amplitude = std::pow(10.0, *a.levelDbfs / 20.0);

  Gaussian noise(seed ^ kNoiseStream);
  std::vector<float> out(count);
  const double step = a.pitchHz / rate;  // [cycles per sample]
  const double otherStep = (a.pitchHz + a.qrmOffsetHz.value_or(0)) / rate;
  for (std::size_t i = 0; i < count; ++i) {
    const double n = static_cast<double>(i);
    double fade = 1;
    if (a.qsbHz > 0)
      fade = std::pow(10.0, a.qsbDb / 2.0 * std::sin(2.0 * std::numbers::pi * a.qsbHz * n / rate) / 20.0);
    // A drifting tone: the phase is the integral of a frequency that moves evenly.
    const double cycles =
        step * n + 0.5 * a.driftHz / rate * n * n / static_cast<double>(std::max<std::size_t>(count, 1));
    double v = wanted[i] * fade * std::sin(2.0 * std::numbers::pi * std::fmod(cycles, 1.0));
    if (!other.empty()) v += other[i] * qrmGain * std::sin(2.0 * std::numbers::pi * std::fmod(otherStep * n, 1.0));
    if (sigma > 0) v += sigma * noise.next();
    out[i] = static_cast<float>(amplitude * v);
  }
  return out;
}

}  // namespace velkar::keygen
