// The receiver's front end, stage by stage. Power conventions: a complex baseband window
// over noise alone has an exponentially distributed power, so its median is ln 2 of its
// mean; a tone of amplitude A shows as A / 2.
#include "detector/cw_front.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velkar::detector {

namespace {

constexpr double kWorkingRate = 8000;   // [samples per second]
constexpr double kBasebandRate = 1000;  // [samples per second]
constexpr double kHighPassHz = 150;     // below every pitch searched, above mains hum
// Exact zeros between sounds: a generator's spaces, not silence.
constexpr double kGapSeconds = 0.005;  // a run of zeros this long is a gap, no accident of a zero crossing
constexpr double kBurstSeconds = 1;    // zeros after a sound this short (a mark), begun after a gap, are a space
constexpr double kSilenceSeconds = 2;  // and up to this long; longer, silence
constexpr double kDitherDb = 30;       // then a faint noise this far under the recent peak's carrier (2500 Hz)
constexpr double kPeakSeconds = 10;    // the peak falls away over this

// The impulse blanker.
constexpr double kAboveHz = 1800;             // the band above every pitch searched
constexpr double kBlankShortSeconds = 0.002;  // the short powers' time constant
constexpr double kBlankUsualSeconds = 0.5;    // the usual levels move by a factor e in about this
constexpr double kBlankQuantile = 0.2;        // the usual levels are this quantile of the short powers
constexpr int kBlankSettle = 64;              // [working samples] of sound before the usual levels are taken
constexpr double kBlankOverUsual = 50;        // an impulse stands this far over the usual level above the tones
constexpr double kBlankWideShare = 0.7;       // with at least this much of the usual share of the whole power there
constexpr double kBlankLeastShare = 0.3;      // and of white noise's share: a tone's own never has it
constexpr double kBlankHangSeconds = 0.005;   // and is blanked this long after
constexpr double kBlanked = 1e-30;            // a blanked sample: next to nothing, but not digital silence

constexpr double kBlockSeconds = 0.1;
constexpr double kBinHz = 10;
constexpr double kGivenSpanHz = 50;       // a given pitch is searched within this
constexpr double kReferenceSpanHz = 150;  // and the noise is judged over this either side
constexpr double kMidRate = 0.25;         // per block: about half a second
constexpr double kSlowRate = 0.05;        // per block: about two seconds
constexpr double kLockOverNoise = 8;      // a tone to lock on stands this far above the median bin
constexpr double kFollowOverNoise = 4;    // and a tone followed this far
constexpr int kLockBlocks = 3;            // in one place for this many blocks running
constexpr double kFollowHz = 25;          // a peak this near is the same tone, followed
constexpr double kFollowRate = 0.2;       // of the way towards it per block
constexpr double kRivalApartHz = 50;      // another tone is at least this far away
constexpr double kRivalRatio = 2;         // and this much stronger on the half-second average
constexpr double kRivalLasting = 1;       // and stronger on the slow one
constexpr int kRivalBlocks = 5;           // for this many blocks running

constexpr std::size_t kContrastBlocks = 20;  // a tone's keying is judged over this many blocks (2 s)
constexpr std::size_t kContrastLeast = 5;    // and from at least this many
constexpr double kKeyedContrast = 4;         // a keyed tone's high block powers over its low ones
constexpr double kLeastPower = 1e-20;

// Fractions of the dot.
constexpr double kBoxcarDots = 0.45;   // each of the two boxcars: a window of 0.9 dot
constexpr double kReachDots = 4;       // the strongest power around a moment, either side
constexpr double kNearSeconds = 0.15;  // and where the marks stand far over the noise, within this
constexpr double kNearLeastDots = 1;   // from at least this much of marks (not a mark's tail alone)
constexpr double kAroundDots = 6;      // the squelch's stretch, either side
constexpr double kAroundLeast = 0.15;  // [s] and at least this
constexpr double kHoldDots = 0.4;
constexpr double kWeakHoldDots = 0.6;     // and where the marks stand less than kWeakLevel over the noise
constexpr std::uint64_t kEdgeMargin = 6;  // [baseband samples] past the keying's rise and the hold

// Levels, as powers over the noise or fractions of the way from the noise amplitude to the mark's.
constexpr double kMarkFloor = 4;            // window powers above this are counted into the mark level
constexpr double kSquelchPeak = 6.3;        // the mark level around must reach this
constexpr double kLeastMarkDots = 0.5;      // over at least this much of a mark
constexpr double kSquelchMean = 3.0;        // and the mean power around this
constexpr double kLoneBump = 0.2;           // marks at least this much of the mean power around
constexpr double kSquelchMeanRecent = 2.3;  // or this, within kRecentSeconds of a clear signal
constexpr double kRecentSeconds = 0.7;
constexpr double kWeakLevel = 10;        // marks weaker than this (a fade's trough) keep a change longer
constexpr double kNearLevel = 100;       // marks stronger than this are judged by the marks nearest them
constexpr double kNearBelow = 0.5;       // where these stand this far below the wider mean (a fade's flank)
constexpr double kNearCourseLevel = 20;  // and the level a course is weighed at, from marks this strong
constexpr double kHoldFloorSeconds = 5;  // the floor holds this long after a signal
constexpr double kOnFraction = 0.5, kOffFraction = 0.4;
constexpr double kLearnSeconds = 0.2;      // the first noise is learnt from this much sound
constexpr double kLearnWindows = 16;       // or this many windows' length (a quantile of a few is far off),
constexpr double kLearnMostSeconds = 0.6;  // up to this much
constexpr double kLearnQuantile = 0.2;
constexpr double kSignalLowQuantile = 0.1;    // a signal from the start: its quietest windows are noise
constexpr double kSignalSpread = 200;         // when the powers spread this much between the quantiles
constexpr double kSpaceShare = 0.5;           // and about this share of the samples are spaces
constexpr double kSampleHighQuantile = 0.75;  // or the baseband samples spread this much from the quietest
constexpr double kSampleSpread = 60;
constexpr double kNeverAlone = 8;       // or the windows' noise is this far above the quietest samples'
constexpr double kNeverQuiet = 4;       // a window this far above the quietest samples is never in a space alone
constexpr double kNoiseSeconds = 1.0;   // the noise floor's time constant in spaces
constexpr double kMarkSeconds = 0.5;    // and the mark level's in marks
constexpr double kQuietQuantile = 0.3;  // with no signal the floor tracks this quantile
constexpr double kQuantileStep = 0.01;

double quantileOfMean(double q) { return -std::log(1 - q); }  // of an exponential distribution

double quantile(std::vector<double>& v, double q) {
  const auto at = v.begin() + static_cast<long>(static_cast<double>(v.size() - 1) * q);
  std::nth_element(v.begin(), at, v.end());
  return *at;
}

// The noise from the first window powers heard. Noise alone spreads its powers over about
// 13 dB between the tenth and the ninetieth percentile, and its baseband samples' over
// about 14 dB between the fifth and the seventy-fifth; far more spread says a signal was
// there from the start (a recording that begins with its first mark). The noise is then
// in the quietest windows, those wholly inside spaces; a window longer than the spaces
// never sees one whole, and its quietest stand far above the quietest baseband samples
// (`samples`, each `wider` times the window's bandwidth, about half of them in spaces),
// which then tell the noise.
double firstNoise(std::vector<double>& powers, std::vector<double>& samples, double wider, bool& signal) {
  const double low = quantile(powers, kSignalLowQuantile), high = quantile(powers, 1 - kSignalLowQuantile);
  signal = high > kSignalSpread * std::max(low, kLeastPower);
  double fromSamples = 0;
  if (!samples.empty()) {
    const double quiet = quantile(samples, kSignalLowQuantile * kSpaceShare);
    signal = signal || quantile(samples, kSampleHighQuantile) > kSampleSpread * std::max(quiet, kLeastPower);
    fromSamples = quiet / quantileOfMean(kSignalLowQuantile) / wider;
  }
  const double fromWindows = quantile(powers, kLearnQuantile) / quantileOfMean(kLearnQuantile);
  signal = signal || fromWindows > kNeverAlone * fromSamples;
  if (!signal) return fromWindows;
  const double quietest = low / quantileOfMean(kSignalLowQuantile);
  return fromSamples > 0 && quietest > kNeverQuiet * fromSamples ? fromSamples : quietest;
}

// The equivalent noise bandwidth of a boxcar sum over `length` baseband samples, from its
// impulse response at the working rate (the baseband's two-block sums, then the boxcars).
double boxcarsBandwidth(double baseRate, std::size_t half1, std::size_t half2) {
  const int factor = std::max(1, static_cast<int>(std::lround(kWorkingRate / baseRate)));
  std::vector<double> g(half1 + half2 - 1, 0.0);
  for (std::size_t i = 0; i < half1; ++i)
    for (std::size_t j = 0; j < half2; ++j) g[i + j] += 1.0;
  std::vector<double> h(g.size() * static_cast<std::size_t>(factor) + static_cast<std::size_t>(2 * factor), 0.0);
  for (std::size_t k = 0; k < g.size(); ++k)
    for (int i = 0; i < 2 * factor; ++i) h[k * static_cast<std::size_t>(factor) + static_cast<std::size_t>(i)] += g[k];
  double sum = 0, squares = 0;
  for (double v : h) {
    sum += v;
    squares += v * v;
  }
  return baseRate * factor * squares / (sum * sum);
}

}  // namespace

WorkingRate::HighPass::HighPass(double hz, double q, double rate) {
  const double w0 = 2 * std::numbers::pi * hz / rate;
  const double alpha = std::sin(w0) / (2 * q);
  const double c = std::cos(w0);
  const double a0 = 1 + alpha;
  b0 = (1 + c) / 2 / a0;
  b1 = -(1 + c) / a0;
  b2 = b0;
  a1 = -2 * c / a0;
  a2 = (1 - alpha) / a0;
}

double WorkingRate::HighPass::step(double x) {
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

WorkingRate::WorkingRate(int inputRate)
    : factor_(std::max(1, static_cast<int>(std::lround(inputRate / kWorkingRate)))),
      rate_(static_cast<double>(inputRate) / factor_),
      dc_(kHighPassHz, std::numbers::sqrt2 / 2, rate_),
      // Fourth-order Butterworth: a tone at the top of the search is 14 dB down, one at 850 Hz 26 dB.
      above1_(kAboveHz, 0.5412, rate_),
      above2_(kAboveHz, 1.3066, rate_),
      peakFall_(std::exp(-1 / (kPeakSeconds * rate_))),
      // Uniform noise of this amplitude (times the peak) has kDitherDb under a carrier of the
      // peak's amplitude in 2500 Hz.
      faint_(std::sqrt(3 * rate_ / 2 / 2500 / 2 * std::pow(10, -kDitherDb / 10))),
      hang_(static_cast<std::size_t>(std::lround(kBlankHangSeconds * rate_))),
      shortRate_(1 / (kBlankShortSeconds * rate_)),
      usualStep_(1 / (kBlankUsualSeconds * rate_)),
      whiteShare_((rate_ / 2 - kAboveHz) / (rate_ / 2 - kHighPassHz)) {}

bool WorkingRate::push(float x, double& out, bool& silent) {
  sum_ += x;
  allZero_ = allZero_ && x == 0.0f;
  if (++phase_ < factor_) return false;
  const double v = sum_ / factor_;
  const bool zero = allZero_;
  sum_ = 0;
  phase_ = 0;
  allZero_ = true;
  // Zeros are silence (a capture with nothing yet, a recording past its end), except after
  // a sound that began after a gap and lasted no longer than a mark: a clean recording's
  // spaces, given a faint noise so that they have a floor to learn (and a neighbour's key
  // clicks do not stand over nothing).
  const std::uint64_t n = made_++;
  if (zero) {
    if (zeroRun_ == 0) spaceRun_ = afterGap_ && static_cast<double>(n - soundFrom_) <= kBurstSeconds * rate_;
    ++zeroRun_;
  } else {
    // (Zeros from the first sample count as a gap; a sound from the first sample does not
    // follow one.)
    if (static_cast<double>(zeroRun_) >= kGapSeconds * rate_ || (!heardSound_ && n > 0)) {
      soundFrom_ = n;
      afterGap_ = true;
    }
    heardSound_ = true;
    zeroRun_ = 0;
  }
  peak_ = std::max(std::fabs(v), peak_ * peakFall_);
  const bool space = zero && spaceRun_ && static_cast<double>(zeroRun_) <= kSilenceSeconds * rate_;
  // Once such a space is heard the faint noise runs under the marks too: a floor that came
  // and went with the keying would be keyed itself, at every pitch. A sound longer than a
  // mark ends it (that is no clean keying).
  if (space) clean_ = true;
  if (!zero && static_cast<double>(n - soundFrom_) > kBurstSeconds * rate_) clean_ = false;
  double faint = 0;  // (added after the blanker, which is to judge the sound alone)
  if (clean_ && (space || !zero)) {
    faintState_ = faintState_ * 1664525u + 1013904223u;  // a linear congruential generator is enough here
    faint = faint_ * peak_ * (static_cast<double>(faintState_) / 2147483648.0 - 1);
  }
  silent = zero && !space;
  const double y = dc_.step(v);
  const double above = above2_.step(above1_.step(v));
  out = silent ? 0.0 : y + faint;
  if (zero) return true;  // nothing to blank

  wholeShort_ += shortRate_ * (y * y - wholeShort_);
  aboveShort_ += shortRate_ * (above * above - aboveShort_);
  if (settled_ < kBlankSettle) {
    if (++settled_ == kBlankSettle) {
      wholeUsual_ = std::max(wholeShort_, kLeastPower);
      aboveUsual_ = std::max(aboveShort_, kLeastPower);
    }
    return true;
  }
  // The usual levels track a low quantile in small steps: impulses now and then, and the
  // marks of a tone, leave them where the noise is.
  const auto track = [this](double& usual, double power) {
    usual *= std::exp(usualStep_ * (power > usual ? kBlankQuantile : kBlankQuantile - 1));
    usual = std::max(usual, kLeastPower);
  };
  track(wholeUsual_, wholeShort_);
  track(aboveUsual_, aboveShort_);
  // Only an impulse that dwarfs everything is blanked: what it takes out of a mark costs
  // more than a weaker one would.
  // The usual share is a tone's own where the levels were first taken in a mark (a
  // recording that starts with one, over next to no noise), and the levels then fall
  // together to the noise's: against that share alone the tone would be blanked.
  if (aboveShort_ > kBlankOverUsual * aboveUsual_ &&
      aboveShort_ * wholeUsual_ > kBlankWideShare * aboveUsual_ * wholeShort_ &&
      aboveShort_ > kBlankLeastShare * whiteShare_ * wholeShort_)
    blankFor_ = hang_ + 1;
  if (blankFor_ > 0) {
    --blankFor_;
    out = kBlanked;
  }
  return true;
}

PitchSearch::PitchSearch(double workRate, double givenHz)
    : given_(givenHz), pitch_(givenHz > 0 ? givenHz : 0), found_(givenHz > 0) {
  const double low = givenHz > 0 ? givenHz - kReferenceSpanHz : kSearchLowHz;
  const double high = givenHz > 0 ? givenHz + kReferenceSpanHz : kSearchHighHz;
  for (double hz = low; hz <= high + 1e-9; hz += kBinHz)
    if (hz >= 50 && hz < workRate / 2 - 50) bins_.push_back({hz, 2 * std::cos(2 * std::numbers::pi * hz / workRate)});
  recent_.assign(bins_.size() * kContrastBlocks, 0.0);
  const auto block = static_cast<std::size_t>(std::lround(kBlockSeconds * workRate));
  hann_.resize(block);
  for (std::size_t i = 0; i < block; ++i)
    hann_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(block));
}

bool PitchSearch::push(double x, bool silent) {
  const double w = hann_[pos_] * x;
  for (Bin& b : bins_) {
    const double s0 = w + b.coeff * b.s1 - b.s2;
    b.s2 = b.s1;
    b.s1 = s0;
  }
  blockSilent_ = blockSilent_ && silent;
  if (++pos_ < hann_.size()) return false;
  pos_ = 0;
  if (!blockSilent_) judge();
  for (Bin& b : bins_) b.s1 = b.s2 = 0;
  blockSilent_ = true;
  return true;
}

double PitchSearch::peakNear(std::size_t k) const {
  // Between bins, the peak of a Hann window is close to a Gaussian: one through the three.
  double peak = bins_[k].hz;
  if (k > 0 && k + 1 < bins_.size()) {
    const double l = std::log(bins_[k - 1].mid + kLeastPower), c = std::log(bins_[k].mid + kLeastPower),
                 r = std::log(bins_[k + 1].mid + kLeastPower);
    const double d = l - 2 * c + r;
    if (d < 0) peak += kBinHz * std::clamp(0.5 * (l - r) / d, -0.5, 0.5);
  }
  return peak;
}

bool PitchSearch::keyed(std::size_t k) const {
  // A keyed tone's blocks are loud in its marks and down to the noise in its spaces; a
  // steady one (mains hum, a carrier, a birdie) is as loud in every block.
  const std::size_t n = std::min(static_cast<std::size_t>(blocks_), kContrastBlocks);
  if (n < kContrastLeast) return false;
  std::array<double, kContrastBlocks> p{};
  std::copy_n(recent_.begin() + static_cast<long>(k * kContrastBlocks), n, p.begin());
  const auto end = p.begin() + static_cast<long>(n);
  const std::size_t tail = n / 5;
  std::nth_element(p.begin(), p.begin() + static_cast<long>(tail), end);
  const double low = p[tail];
  std::nth_element(p.begin(), p.begin() + static_cast<long>(n - 1 - tail), end);
  const double high = p[n - 1 - tail];
  return high > kKeyedContrast * std::max(low, kLeastPower);
}

double PitchSearch::midAt(double hz) const {
  double best = 0;
  for (const Bin& b : bins_)
    if (std::fabs(b.hz - hz) <= kBinHz) best = std::max(best, b.mid);
  return best;
}

double PitchSearch::slowAt(double hz) const {
  double best = 0;
  for (const Bin& b : bins_)
    if (std::fabs(b.hz - hz) <= kBinHz) best = std::max(best, b.slow);
  return best;
}

void PitchSearch::judge() {
  ++blocks_;
  std::vector<double> mids, slows;
  mids.reserve(bins_.size());
  slows.reserve(bins_.size());
  const std::size_t slot = static_cast<std::size_t>(blocks_ - 1) % kContrastBlocks;
  for (std::size_t i = 0; i < bins_.size(); ++i) {
    Bin& b = bins_[i];
    const double p = b.s1 * b.s1 + b.s2 * b.s2 - b.coeff * b.s1 * b.s2;
    recent_[i * kContrastBlocks + slot] = p;
    b.mid = blocks_ == 1 ? p : b.mid + kMidRate * (p - b.mid);
    b.slow = blocks_ == 1 ? p : b.slow + kSlowRate * (p - b.slow);
    mids.push_back(b.mid);
    slows.push_back(b.slow);
  }
  if (bins_.size() < 5 || blocks_ < 3) return;
  const auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double midNoise = median(mids), slowNoise = median(slows);
  const auto allowed = [this](const Bin& b) { return given_ <= 0 || std::fabs(b.hz - given_) <= kGivenSpanHz; };

  std::size_t k = bins_.size();
  for (std::size_t i = 0; i < bins_.size(); ++i)
    if (allowed(bins_[i]) && keyed(i) && (k == bins_.size() || bins_[i].mid > bins_[k].mid)) k = i;

  if (!found_ || (given_ > 0 && !refined_)) {
    if (k == bins_.size()) {
      candidateBlocks_ = 0;
      return;
    }
    const double peak = peakNear(k);
    // The first lock wants the same tone in several blocks running: noise makes a peak
    // now and then, a signal keeps making it in one place.
    const bool strong = bins_[k].mid > kLockOverNoise * midNoise;
    candidateBlocks_ = strong && std::fabs(peak - candidateHz_) <= kFollowHz ? candidateBlocks_ + 1 : (strong ? 1 : 0);
    candidateHz_ = peak;
    if (candidateBlocks_ < kLockBlocks) return;
    found_ = true;
    refined_ = true;
    pitch_ = peak;
    ++decisions_;
    return;
  }

  // Follow the tone where it is.
  std::size_t near = bins_.size();
  for (std::size_t i = 0; i < bins_.size(); ++i)
    if (allowed(bins_[i]) && std::fabs(bins_[i].hz - pitch_) <= kFollowHz &&
        (near == bins_.size() || bins_[i].mid > bins_[near].mid))
      near = i;
  if (near != bins_.size() && bins_[near].mid > kFollowOverNoise * midNoise) {
    const double there = peakNear(near);
    if (std::fabs(there - pitch_) <= kFollowHz) pitch_ += kFollowRate * (there - pitch_);
  }

  // Another tone, clearly stronger for seconds, takes over; a given pitch has none.
  if (given_ > 0) return;
  std::size_t rival = bins_.size();
  for (std::size_t i = 0; i < bins_.size(); ++i)
    if (std::fabs(bins_[i].hz - pitch_) >= kRivalApartHz && keyed(i) &&
        (rival == bins_.size() || bins_[i].slow > bins_[rival].slow))
      rival = i;
  // Clearly stronger now (the half-second average), and stronger over the last seconds too:
  // a signal that lasts, not a burst.
  if (rival == bins_.size() || !(bins_[rival].mid > kRivalRatio * midAt(pitch_)) ||
      !(bins_[rival].slow > kRivalLasting * slowAt(pitch_)) || !(bins_[rival].slow > kLockOverNoise * slowNoise)) {
    rivalBlocks_ = 0;
    return;
  }
  rivalBlocks_ = std::fabs(bins_[rival].hz - rivalHz_) <= kFollowHz ? rivalBlocks_ + 1 : 1;
  rivalHz_ = bins_[rival].hz;
  if (rivalBlocks_ >= kRivalBlocks) {
    rivalBlocks_ = 0;
    pitch_ = peakNear(rival);
    ++decisions_;
  }
}

Baseband::Baseband(double workRate)
    : workRate_(workRate),
      factor_(std::max(1, static_cast<int>(std::lround(workRate / kBasebandRate)))),
      rate_(workRate / factor_) {}

void Baseband::setPitch(double hz) { step_ = std::polar(1.0, -2 * std::numbers::pi * hz / workRate_); }

bool Baseband::push(double x, bool silent, std::complex<double>& out, bool& outSilent) {
  sum_ += x * osc_;
  osc_ *= step_;
  if (++renorm_ == 4096) {  // keep the oscillator on the unit circle
    osc_ /= std::abs(osc_);
    renorm_ = 0;
  }
  silent_ = silent_ && silent;
  if (++phase_ < factor_) return false;
  out = (sum_ + previous_) / (2.0 * factor_);
  outSilent = silent_ && previousSilent_;
  previous_ = sum_;
  previousSilent_ = silent_;
  sum_ = {};
  silent_ = true;
  phase_ = 0;
  return true;
}

EdgeDetector::EdgeDetector(double baseRate, double dotSeconds, const Levels* seed) : rate_(baseRate), dot_(dotSeconds) {
  const auto samples = [&](double dots) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(dots * dotSeconds * baseRate)));
  };
  half1_ = half2_ = samples(kBoxcarDots);
  reach_ = samples(kReachDots);
  nearReach_ = std::min(reach_, static_cast<std::size_t>(std::lround(kNearSeconds * baseRate)));
  nearLeast_ = samples(kNearLeastDots);
  around_ = std::max(samples(kAroundDots), static_cast<std::size_t>(std::lround(kAroundLeast * baseRate)));
  around_ = std::max(around_, reach_);
  hold_ = samples(kHoldDots);
  weakHold_ = samples(kWeakHoldDots);
  least_ = samples(kLeastMarkDots);
  delay_ = static_cast<double>(half1_);
  in_.assign(half1_, {});
  mid_.assign(half2_, {});
  power_.assign(2 * around_ + 8, 0.0);
  silent_.assign(power_.size(), true);
  inSilence_.assign(power_.size(), false);
  enbwHz_ = boxcarsBandwidth(baseRate, half1_, half2_);
  sampleWider_ = boxcarsBandwidth(baseRate, 1, 1) / enbwHz_;
  if (seed && seed->noise > 0) {
    // Noise in a window grows with its bandwidth; a mark fills any window it covers.
    noise_ = seed->bandwidthHz > 0 ? seed->noise * enbwHz_ / seed->bandwidthHz : seed->noise;
    mark_ = seed->mark;
    noiseKnown_ = true;
  }
}

void EdgeDetector::push(std::complex<double> z, bool silent) {
  const std::uint64_t k = count_++;
  // Two boxcars in a row.
  std::complex<double>& oldIn = in_[k % half1_];
  sum1_ += z - oldIn;
  oldIn = z;
  const std::complex<double> y1 = sum1_ / static_cast<double>(half1_);
  std::complex<double>& oldMid = mid_[k % half2_];
  sum2_ += y1 - oldMid;
  oldMid = y1;
  const double p = std::norm(sum2_ / static_cast<double>(half2_));

  // A window that reaches into silence (or before the first sample) is not a level: it is
  // kept out of the levels and the noise learning. In silence the key is up; before the
  // first sample the window's power still decides it (a recording that starts with a mark
  // keeps that mark whole).
  const std::size_t size = power_.size();
  if (k >= 2 * around_ + 1) {
    const std::uint64_t leaving = k - 2 * around_ - 1;
    if (!silentAt(leaving)) {
      aroundSum_ -= powerAt(leaving);
      --aroundCount_;
    }
  }
  if (silent) silentUntil_ = k + half1_ + half2_;
  if (!silent && !noiseKnown_) learnSamples_.push_back(std::norm(z));
  const bool windowSilent = k < silentUntil_ || k + 1 < half1_ + half2_;
  power_[k % size] = p;
  silent_[k % size] = windowSilent;
  inSilence_[k % size] = k < silentUntil_;
  if (!windowSilent) {
    aroundSum_ += p;
    ++aroundCount_;
    if (!noiseKnown_) {
      learn_.push_back(p);
      const double enough =
          std::max(kLearnSeconds * rate_,
                   std::min(kLearnMostSeconds * rate_, kLearnWindows * static_cast<double>(half1_ + half2_)));
      // A signal there from the start wants longer, for spaces enough among the samples.
      const auto heard = static_cast<double>(learn_.size());
      const bool most = heard >= kLearnMostSeconds * rate_;
      if ((heard >= enough && heard - 1 < enough) || (most && heard - 1 < kLearnMostSeconds * rate_)) {
        bool signal = false;
        const double noise = firstNoise(learn_, learnSamples_, sampleWider_, signal);
        if (!signal || most) {
          noise_ = std::max(noise, kLeastPower);
          mark_ = noise_;
          noiseKnown_ = true;
          learn_.clear();
          learnSamples_.clear();
        }
      }
    }
  }
  if (k < around_) return;
  const std::uint64_t j = k - around_;
  // The mark level around the moment: the mean of the window powers that stand clear of
  // the noise, within reach either side (a mean, not the highest: noise on top of a mark
  // would lift the thresholds and shorten every mark).
  // A detector that starts with the levels known counts the first windows too, those within
  // reach of the first moment decided (a recording that starts with a mark). One that learns
  // them counts from when it knows them: its first estimate may be low, and the windows
  // heard before would stand over it.
  const double clearOf = kMarkFloor * noise_;
  if (!noiseKnown_) strongNext_ = j + reach_ + 1;
  for (; noiseKnown_ && strongNext_ <= j + reach_; ++strongNext_)
    if (!silentAt(strongNext_) && powerAt(strongNext_) > clearOf) strong_.add(strongNext_, powerAt(strongNext_));
  strong_.dropOlder(j, reach_);
  // The same nearer the moment, for strong marks on a fast fade's flank (at 15 WPM four
  // dots either side span 0.64 s, over which a fade of 1 Hz moves the level by 15 dB).
  if (nearReach_ < reach_) {
    const std::uint64_t enteringNear = j + nearReach_;
    if (noiseKnown_ && !silentAt(enteringNear) && powerAt(enteringNear) > clearOf) {
      near_.add(enteringNear, powerAt(enteringNear));
      ++nearAhead_;
    }
    near_.dropOlder(j, nearReach_);
    while (nearAhead_ > 0 && near_.at[near_.size() - nearAhead_].first < j) --nearAhead_;
  }
  decide(j);
}

void EdgeDetector::decide(std::uint64_t j) {
  next_ = j + 1;
  const double p = powerAt(j);
  bool open = false;
  double off = 0;
  if (noiseKnown_ && !inSilence_[j % inSilence_.size()]) {
    const bool sound = !silentAt(j);  // one reaching before the first sample decides, but teaches nothing
    const double level = strong_.mean(0);
    const double mean = aroundCount_ > 0 ? aroundSum_ / static_cast<double>(aroundCount_) : 0;
    // Marks of a signal heard a moment ago need less around them: a dot before a word
    // space, weak, stands alone in a stretch that is mostly space.
    // A bump of noise in a long space, beyond the marks' reach, makes a level of its own
    // just over the noise (a fade's trough, however deep, leaves its marks far over it); far
    // under the power heard around it, it is not a mark.
    const bool marks = strong_.size() >= least_ && level > kSquelchPeak * noise_ &&
                       (level > kWeakLevel * noise_ || level > kLoneBump * mean);
    if (sound && marks && mean > kSquelchMean * noise_) clearAt_ = j;
    const bool recent = heard_ && j - clearAt_ < static_cast<std::uint64_t>(kRecentSeconds * rate_);
    open = marks && mean > (recent ? kSquelchMeanRecent : kSquelchMean) * noise_;
    // Strong marks are judged by the level nearest them: on a fast fade the mean over four
    // dots either side is its peak's, above the marks on its flanks. Weaker ones keep the wider
    // mean, which noise moves less. With the key up only marks ahead count: a mark's fading
    // tail behind the moment is no level to rise against.
    const double nearLevel = near_.mean(level);
    const bool near = nearReach_ < reach_ && level > kNearLevel * noise_ &&
                      (raw_ ? near_.size() : nearAhead_) >= nearLeast_ && nearLevel < kNearBelow * level;
    const double judged = near ? nearLevel : level;
    // The sequence detector weighs the key's whole course, so a tail misleads it less: it
    // gets the nearer level wherever the marks stand clear of the noise, and where that level
    // is itself a level a squelch would open on (in a word space a bump of noise alone is near).
    const bool nearForCourse = nearReach_ < reach_ && level > kNearCourseLevel * noise_ && near_.size() >= nearLeast_ &&
                               nearLevel > kSquelchPeak * noise_;
    const double courseLevel = nearForCourse ? nearLevel : level;
    const double a = std::sqrt(noise_), m = std::sqrt(std::max(judged, noise_));
    const double on = a + kOnFraction * (m - a);
    off = a + kOffFraction * (m - a);
    const double amp = std::sqrt(p);
    const bool was = raw_;
    if (!open) {
      raw_ = false;
    } else if (!raw_ && amp > on && upSeen_) {
      raw_ = true;
    } else if (raw_ && amp < off) {
      raw_ = false;
    }
    if (raw_ != was) rawSince_ = j;
    // A mark already under way when the first moment is decided (the noise learnt in its
    // middle) is only its tail: marks count from the first moment the key is up.
    if (!upSeen_ && amp < on) {
      upSeen_ = true;
      edgeAt_ = j;  // the floor learns clear of that tail too
    }
    if (open && sound) {
      heard_ = true;
      heardAt_ = j;
    }
    // The floor learns from spaces clear of the marks' windows, and with no signal from a
    // low quantile (a mark the squelch has not yet let through must not lift it).
    // A window wholly inside a space or a mark: its level is judged half a window after
    // the edge, so the edge is a whole window away when the level half a window on still
    // agrees (and the keying's own rise has passed).
    const std::uint64_t half = (half1_ + half2_) / 2 + kEdgeMargin;
    const double ahead = powerAt(j + half);
    // With no signal the floor tracks a low quantile of the window's power; for a while
    // after a signal (a fade, a pause between words) it holds, as faded marks are still
    // there to lift a quantile.
    if (open && sound) heardOpenAt_ = j;
    const bool afterSignal = heard_ && j - heardOpenAt_ < static_cast<std::uint64_t>(kHoldFloorSeconds * rate_);
    if (!sound) {
      // A window reaching before the first sample decides the key but teaches no level.
    } else if (!open && !afterSignal) {
      const double target = noise_ * quantileOfMean(kQuietQuantile);
      noise_ *= std::exp(kQuantileStep * (p > target ? kQuietQuantile : kQuietQuantile - 1));
    } else if (!raw_ && !down_ && j >= edgeAt_ + half && std::sqrt(ahead) < off && amp < off) {
      // Only powers below the threshold are seen here: their mean is that of noise cut off
      // there, which is lower than the noise's own; each is scaled up by as much.
      const double x = off * off / noise_;
      const double cutMean = 1 - x * std::exp(-x) / (1 - std::exp(-x));
      noise_ += (p / std::max(cutMean, 0.2) - noise_) / (kNoiseSeconds * rate_);
    }
    if (sound && open && raw_ && down_ && j >= edgeAt_ + half && std::sqrt(ahead) > on)
      mark_ += (p - mark_) / std::min(static_cast<double>(++markSamples_), kMarkSeconds * rate_);
    noise_ = std::max(noise_, kLeastPower);
    if (keepMoments_) moments_.push_back({secondsAt(j), p, courseLevel, noise_, open});
  } else {
    if (keepMoments_) moments_.push_back({secondsAt(j), 0, 0, noise_, false});
    if (raw_) {
      raw_ = false;
      rawSince_ = j;
    }
  }
  // Weak marks (a fade's trough, a weak signal) are broken by dips of noise and mimicked
  // by its bumps, each shorter than a dot: there a change must last longer to count.
  const bool weak = noiseKnown_ && strong_.size() > 0 && strong_.mean(0) < kWeakLevel * noise_;
  if (raw_ != down_ && j - rawSince_ >= (weak ? weakHold_ : hold_)) {
    down_ = raw_;
    edgeAt_ = rawSince_;
    edges_.push_back({secondsAt(rawSince_), down_});
  }
}

double EdgeDetector::secondsAt(std::uint64_t j) const {
  // A mark there from the first sample starts at it, not before.
  return std::max(0.0, (static_cast<double>(j) - delay_) / rate_);
}

std::vector<Edge> EdgeDetector::takeEdges() {
  std::vector<Edge> out;
  out.swap(edges_);
  return out;
}

std::vector<Moment> EdgeDetector::takeMoments() {
  std::vector<Moment> out;
  out.swap(moments_);
  return out;
}

double EdgeDetector::decidedSeconds() const { return (static_cast<double>(next_) - delay_) / rate_; }

bool EdgeDetector::heardWithin(double seconds) const {
  return heard_ && static_cast<double>(next_ - heardAt_) < seconds * rate_;
}

double EdgeDetector::snrDb() const {
  const double signal = std::max(mark_ - noise_, kLeastPower);
  return 10 * std::log10(signal / std::max(noise_, kLeastPower)) + 10 * std::log10(enbwHz_ / 2500);
}

}  // namespace velkar::detector
