// The sine voices and their raised-cosine ramp.
#include "platform/audio/tone_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkar::platform {

ToneGenerator::ToneGenerator(int sampleRate, float amplitude) : rate_(sampleRate), amplitude_(amplitude) {
  const int length = std::max(1, static_cast<int>(std::lround(sampleRate * kRampSeconds)));
  ramp_.resize(length + 1);
  for (int k = 0; k <= length; ++k) ramp_[k] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * k / length));
}

void ToneGenerator::start(Voice& v, int hz, long samples) {
  // Keep below the Nyquist frequency, where a sine can no longer be told from its alias.
  const double f = std::min<double>(hz, rate_ / 2.0 - 1.0);
  if (v.level == 0) v.phase = 0;  // from silence every tone starts the same way
  v.step = f / rate_;
  v.keyed = true;
  v.remaining = std::max(1L, samples);
}

void ToneGenerator::tone(int hz, int ticks) {
  if (hz <= 0 || ticks <= 0) {
    tone_.keyed = false;
    return;
  }
  start(tone_, hz, std::lround(ticks * rate_ / kTicksPerSecond));
}

void ToneGenerator::beep() {
  if (beep_.keyed || beep_.level > 0 || beepsWaiting_ > 0) {
    if (beepsWaiting_ == 0) beepGap_ = std::lround(kBeepGapSeconds * rate_);
    ++beepsWaiting_;
    return;
  }
  start(beep_, kBeepHz, std::lround(kBeepSeconds * rate_));
}

void ToneGenerator::silence() {
  tone_.keyed = false;
  beep_.keyed = false;
  beepsWaiting_ = 0;
}

bool ToneGenerator::sounding() const {
  return tone_.keyed || tone_.level > 0 || beep_.keyed || beep_.level > 0 || beepsWaiting_ > 0;
}

float ToneGenerator::next(Voice& v) {
  if (v.keyed) {
    if (v.level + 1 < static_cast<int>(ramp_.size())) ++v.level;
    if (--v.remaining <= 0) v.keyed = false;
  } else if (v.level > 0) {
    --v.level;
  }
  if (v.level == 0) return 0.0f;
  const float s = amplitude_ * ramp_[v.level] * static_cast<float>(std::sin(2.0 * std::numbers::pi * v.phase));
  v.phase += v.step;
  if (v.phase >= 1.0) v.phase -= 1.0;
  return s;
}

void ToneGenerator::render(float* out, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    // The gap counts from the moment the beep before has fallen silent.
    if (beepsWaiting_ > 0 && !beep_.keyed && beep_.level == 0 && --beepGap_ <= 0) {
      --beepsWaiting_;
      beepGap_ = std::lround(kBeepGapSeconds * rate_);
      start(beep_, kBeepHz, std::lround(kBeepSeconds * rate_));
    }
    out[i] = std::clamp(next(tone_) + next(beep_), -1.0f, 1.0f);
  }
}

}  // namespace velkar::platform
