// The tone detector, stage by stage. Working rate about 8000 samples/s (higher input rates
// are averaged down), baseband about 1000 samples/s. The window is a coherent sum over
// part of a dot: the best filter for a keyed carrier of that length, and short enough
// that a one-dot space between two marks still shows. Decisions compare the window's
// amplitude with thresholds set between the noise floor and the level of recent marks.
#include "detector/tone_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkar::detector {

namespace {

constexpr double kWorkingRate = 8000;    // [samples per second]
constexpr double kBasebandRate = 1000;   // [samples per second]
constexpr std::size_t kRingSize = 1024;  // baseband samples kept: a window up to about a second

// Fractions of the receiver's dot.
constexpr double kWindowDots = 0.8;        // the coherent window
constexpr double kHoldDots = 0.5;          // a change of level must last this long to count
constexpr double kMarkAttackDots = 0.15;   // how soon the mark level rises to a stronger mark's
constexpr double kMarkDecaySeconds = 0.7;  // and how slowly it sinks towards the noise floor

// Thresholds, as the fraction of the way from the noise amplitude to the mark amplitude,
// and never below these ratios over the noise amplitude.
constexpr double kOnFraction = 0.55, kOffFraction = 0.40;
constexpr double kOnFloor = 2.7, kOffFloor = 1.9;

// The noise floor tracks the window power in spaces: quickly down, slowly up, which keeps
// it off the edges of marks. For noise alone it then settles at this fraction of the mean.
constexpr double kNoiseDownSeconds = 0.1, kNoiseUpSeconds = 1.0;
constexpr double kNoiseQuantile = 0.39;
constexpr double kLearnSeconds = 0.15;  // the noise floor's first lesson, before any decision
constexpr double kLeastPower = 1e-12;   // below any real input: silence is not a level

// The pitch search: 100 ms Hann blocks, one bin every 10 Hz.
constexpr double kBlockSeconds = 0.1;
constexpr double kBinHz = 10;
constexpr double kFixedSpanHz = 50;     // a given pitch is fine-tuned within this
constexpr double kFollowHz = 25;        // a peak this near is followed
constexpr double kFollowRate = 0.2;     // of the way towards it per block
constexpr double kAverageRate = 0.2;    // block powers are averaged over about half a second
constexpr double kToneOverNoise = 4;    // a tone stands this far above the median bin
constexpr int kJumpBlocks = 15;         // a stronger tone elsewhere for this long takes over
constexpr int kLockBlocks = 4;          // the search locks on a tone that held its place this long
constexpr double kLockOverNoise = 8;    // and stood this far above the median bin
constexpr double kStartSpaceDots = 2;   // after locking, a space this long before the first mark
constexpr double kSettleSeconds = 0.5;  // and this long for the noise floor to settle

constexpr double kOwnDotRate = 0.25;  // how far each element moves the detector's own dot
constexpr double kOwnDotLeast = 0.6;  // its share of the receiver's dot, at the least

double clampDot(double s) { return std::clamp(s, 0.015, 0.4); }

}  // namespace

ToneDetector::ToneDetector(const DetectorSettings& s)
    : rate_(s.sampleRate),
      preFactor_(std::max(1, static_cast<int>(std::lround(s.sampleRate / kWorkingRate)))),
      workRate_(rate_ / preFactor_),
      pitch_(s.autoPitch ? 0 : s.pitchHz),
      autoPitch_(s.autoPitch),
      locked_(!s.autoPitch),
      started_(!s.autoPitch),
      decim_(std::max(1, static_cast<int>(std::lround(workRate_ / kBasebandRate)))),
      baseRate_(workRate_ / decim_),
      ring_(kRingSize),
      powers_(kRingSize, 0.0) {
  const double low = s.autoPitch ? kSearchLowHz : s.pitchHz - kFixedSpanHz;
  const double high = s.autoPitch ? kSearchHighHz : s.pitchHz + kFixedSpanHz;
  for (double hz = low; hz <= high + 1e-9; hz += kBinHz)
    if (hz > 0 && hz < workRate_ / 2) bins_.push_back({hz, 2 * std::cos(2 * std::numbers::pi * hz / workRate_)});
  const auto block = static_cast<std::size_t>(std::lround(kBlockSeconds * workRate_));
  hann_.resize(block);
  for (std::size_t i = 0; i < block; ++i)
    hann_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(block));
  if (locked_) retune(pitch_);
  setTiming();
}

void ToneDetector::setDotSeconds(double seconds) {
  const double dot = clampDot(seconds);
  if (std::fabs(dot - dot_) < 1e-9) return;
  if (edges_.empty()) ownDot_ = dot;  // until it has seen elements, the receiver's figure
  dot_ = dot;
  setTiming();
}

void ToneDetector::setTiming() {
  // The receiver's estimate, or shorter when the elements themselves are: a sender faster
  // than the receiver has yet followed must not have its spaces filled in.
  timingDot_ = std::min(dot_, std::max(ownDot_, kOwnDotLeast * dot_));
  const auto window = std::clamp<std::size_t>(
      static_cast<std::size_t>(std::lround(kWindowDots * timingDot_ * baseRate_)), 3, kRingSize / 2);
  hold_ = static_cast<std::uint64_t>(std::lround(kHoldDots * timingDot_ * baseRate_));
  if (window == window_) return;
  window_ = window;
  sinceResum_ = kRingSize;  // sum the new window afresh at the next sample
}

void ToneDetector::retune(double hz) {
  pitch_ = hz;
  oscStep_ = std::polar(1.0, -2 * std::numbers::pi * hz / workRate_);
}

void ToneDetector::feed(const float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    ++fed_;
    if (preFactor_ == 1) {
      processWorking(samples[i]);
      continue;
    }
    preSum_ += samples[i];
    if (++prePhase_ == preFactor_) {
      processWorking(preSum_ / preFactor_);
      preSum_ = 0;
      prePhase_ = 0;
    }
  }
}

void ToneDetector::processWorking(double x) {
  // The pitch search sees every working sample.
  const double w = hann_[blockPos_] * x;
  for (Bin& b : bins_) {
    const double s0 = w + b.coeff * b.s1 - b.s2;
    b.s2 = b.s1;
    b.s1 = s0;
  }
  if (++blockPos_ == hann_.size()) searchBlock();
  if (!locked_) return;

  // Mixed down to the pitch and summed into blocks of `decim_`, then two neighbouring
  // blocks added: nulls at every multiple of the baseband rate and at half of it.
  cic1_ += x * osc_;
  osc_ *= oscStep_;
  if (++oscCount_ == 4096) {  // keep the oscillator on the unit circle
    osc_ /= std::abs(osc_);
    oscCount_ = 0;
  }
  if (++cicPhase_ < decim_) return;
  cicPhase_ = 0;
  const std::complex<double> z = cic1_ + cic2_;
  cic2_ = cic1_;
  cic1_ = {};
  processBaseband(z / (2.0 * decim_));
}

void ToneDetector::searchBlock() {
  blockPos_ = 0;
  ++blocks_;
  std::vector<double> averages;
  averages.reserve(bins_.size());
  for (Bin& b : bins_) {
    const double p = b.s1 * b.s1 + b.s2 * b.s2 - b.coeff * b.s1 * b.s2;
    b.average = blocks_ == 1 ? p : b.average + kAverageRate * (p - b.average);
    b.s1 = b.s2 = 0;
    averages.push_back(b.average);
  }
  if (bins_.size() < 3) return;
  std::size_t k = 0;
  for (std::size_t i = 1; i < bins_.size(); ++i)
    if (bins_[i].average > bins_[k].average) k = i;
  std::nth_element(averages.begin(), averages.begin() + static_cast<long>(averages.size() / 2), averages.end());
  const double median = averages[averages.size() / 2];
  const double least = *std::min_element(averages.begin(), averages.end());
  // A fixed pitch has too few bins for a median of noise; its quietest bin serves.
  const double reference = autoPitch_ ? median : least;
  if (!(bins_[k].average > kToneOverNoise * reference) || blocks_ < 3) return;

  // Between bins, the peak of a Hann window is close to a Gaussian: fit one to the three.
  double peak = bins_[k].hz;
  if (k > 0 && k + 1 < bins_.size()) {
    const double l = std::log(bins_[k - 1].average + kLeastPower), c = std::log(bins_[k].average + kLeastPower),
                 r = std::log(bins_[k + 1].average + kLeastPower);
    const double d = l - 2 * c + r;
    if (d < 0) peak += kBinHz * std::clamp(0.5 * (l - r) / d, -0.5, 0.5);
  }
  if (!locked_) {
    // The first lock wants the same tone in several blocks running: noise makes a peak
    // now and then, a signal keeps making it in one place.
    candidateBlocks_ = std::fabs(peak - candidateHz_) <= kFollowHz ? candidateBlocks_ + 1 : 1;
    candidateHz_ = peak;
    if (candidateBlocks_ >= kLockBlocks && bins_[k].average > kLockOverNoise * reference) {
      locked_ = true;
      retune(peak);
    }
    return;
  }
  if (std::fabs(peak - pitch_) <= kFollowHz) {
    awayBlocks_ = 0;
    retune(pitch_ + kFollowRate * (peak - pitch_));
    return;
  }
  // Somewhere else: take it only when it has been clearly stronger for a while.
  std::size_t here = 0;
  for (std::size_t i = 1; i < bins_.size(); ++i)
    if (std::fabs(bins_[i].hz - pitch_) < std::fabs(bins_[here].hz - pitch_)) here = i;
  if (bins_[k].average > 2 * bins_[here].average) {
    if (++awayBlocks_ >= kJumpBlocks) {
      awayBlocks_ = 0;
      retune(peak);
    }
  } else {
    awayBlocks_ = 0;
  }
}

void ToneDetector::processBaseband(std::complex<double> z) {
  ring_[ringHead_] = z;
  const std::size_t leaving = (ringHead_ + kRingSize - window_) % kRingSize;
  ringHead_ = (ringHead_ + 1) % kRingSize;
  ++baseCount_;
  if (++sinceResum_ >= kRingSize) {
    // Now and then the sum is taken afresh, so rounding cannot build up.
    windowSum_ = {};
    for (std::size_t i = 0; i < window_; ++i) windowSum_ += ring_[(ringHead_ + kRingSize - 1 - i) % kRingSize];
    sinceResum_ = 0;
  } else {
    windowSum_ += z - ring_[leaving];
  }
  const std::complex<double> mean = windowSum_ / static_cast<double>(window_);
  decide(std::norm(mean));
}

void ToneDetector::decide(double live) {
  live = std::max(live, kLeastPower);
  const double noiseMean = std::max(noise_ / kNoiseQuantile, kLeastPower);
  // The mark level is the window's power at the top of recent marks: it rises within
  // part of a dot and sinks slowly, so it follows fading but not the keying.
  if (live > mark_) {
    mark_ += (live - mark_) / std::max(1.0, kMarkAttackDots * timingDot_ * baseRate_);
  } else {
    mark_ += (noiseMean - mark_) / (kMarkDecaySeconds * baseRate_);
  }
  // The level is judged one window late, so the mark level has already seen the top of
  // the mark whose rising edge is being judged (the first mark of all included).
  powers_[powerHead_] = live;
  powerHead_ = (powerHead_ + 1) % kRingSize;
  const double power = powers_[(powerHead_ + kRingSize - 1 - window_) % kRingSize];

  const double noiseAmp = std::sqrt(noiseMean);
  const double markAmp = std::sqrt(std::max(mark_, noiseMean));
  const double on = std::max(noiseAmp + kOnFraction * (markAmp - noiseAmp), kOnFloor * noiseAmp);
  const double off = std::max(noiseAmp + kOffFraction * (markAmp - noiseAmp), kOffFloor * noiseAmp);
  const double amp = std::sqrt(power);

  // The first stretch only learns the noise: no level can be judged before there is a floor.
  const bool learning =
      baseCount_ < window_ + std::max<std::uint64_t>(window_, static_cast<std::uint64_t>(kLearnSeconds * baseRate_));
  if (!learning && !raw_ && amp > on) {
    raw_ = true;
    rawSince_ = baseCount_;
  } else if (!learning && raw_ && amp < off) {
    raw_ = false;
    rawSince_ = baseCount_;
  }
  // A search that has just locked came in halfway through the signal, and its first lesson
  // of the noise heard marks too: key-downs count only once the floor has settled in the
  // spaces, and from a space longer than those inside a character.
  if (!started_ && !raw_ && baseCount_ >= static_cast<std::uint64_t>(kSettleSeconds * baseRate_) &&
      baseCount_ - rawSince_ >= static_cast<std::uint64_t>(kStartSpaceDots * timingDot_ * baseRate_))
    started_ = true;
  if (started_ && raw_ != down_ && baseCount_ - rawSince_ >= hold_) {
    // The element that just ended tells the detector's own idea of the dot: dots and
    // the spaces inside a character are one, dahs three.
    const double length = static_cast<double>(baseCount_ - edgeAt_) / baseRate_;
    if (edgeAt_ > 0 && length < 2 * ownDot_) {
      ownDot_ += kOwnDotRate * (length - ownDot_);
    } else if (edgeAt_ > 0 && down_ && length < 4 * ownDot_) {
      ownDot_ += kOwnDotRate * (length / 3 - ownDot_);
    }
    ownDot_ = clampDot(ownDot_);
    setTiming();
    down_ = raw_;
    edgeAt_ = baseCount_;
    edges_.emplace_back(static_cast<double>(fed_) / rate_, down_);
    if (edges_.size() > 512) edges_.pop_front();
  }

  const double sinceEdge = static_cast<double>(baseCount_ - edgeAt_);
  if (baseCount_ > window_ && !down_ && !raw_ && (edgeAt_ == 0 || sinceEdge > static_cast<double>(window_)) &&
      std::sqrt(live) < off) {
    // A space, clear of the window's tail after a mark and of the next mark's rise (the
    // live window, a window ahead, is still quiet): the noise floor learns from it.
    const double rate = 1.0 / ((power < noise_ ? kNoiseDownSeconds : kNoiseUpSeconds) * baseRate_);
    noise_ = static_cast<double>(noiseSamples_) < kLearnSeconds * baseRate_
                 ? (noise_ * static_cast<double>(noiseSamples_) + kNoiseQuantile * power) /
                       static_cast<double>(noiseSamples_ + 1)
                 : noise_ + rate * (power - noise_);
    ++noiseSamples_;
  }
}

bool ToneDetector::levelAt(double seconds) const {
  bool level = false;
  for (const auto& [at, down] : edges_) {
    if (at > seconds) break;
    level = down;
  }
  return level;
}

double ToneDetector::snrDb() const {
  const double noiseMean = std::max(noise_ / kNoiseQuantile, kLeastPower);
  const double signal = std::max(mark_ - noiseMean, kLeastPower);
  // The window's noise bandwidth is 1 / its length; restate for 2500 Hz.
  const double windowSeconds = static_cast<double>(window_) / baseRate_;
  return 10 * std::log10(signal / noiseMean) - 10 * std::log10(2500 * windowSeconds);
}

}  // namespace velkar::detector
