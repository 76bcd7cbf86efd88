// The search over the key's course. Scores are log likelihoods measured against a space:
// a step in a space adds nothing, a step in a mark adds how much better its power fits
// a mark than a space. A course is a chain of marks and spaces in turn, each scored by
// the log probability of its length and the fits of its steps:
//
//   space --(length: ~1, ~3 or ~7 units)--> mark --(length: ~1 or ~3 units)--> space ...
//                \--(longer than any of those: a long space, held at no cost)
//
// For each step the best course ending a mark there and the best ending a space there
// are kept, with the length of that last mark or space, so the best course is read back
// from the newest step in a few hops, one per element.
#include "detector/sequence_detector.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velkar::detector {

namespace {

constexpr double kStepsPerUnit = 8;
constexpr double kLagUnits = 8;             // decisions this far behind the newest step
constexpr double kClosedCommitUnits = 1;    // or none, once the squelch has been shut this long
constexpr double kLongestMarkDahs = 1.7;    // marks are weighed length by length up to this long
constexpr double kLongestSpaceWords = 1.4;  // and spaces
constexpr double kMarkSpread = 0.25;        // of a mark's length about its kind's, on logarithms
constexpr double kSpaceSpread = 0.3;        // and of a space's
constexpr double kStray = 0.04;             // share of lengths outside the kinds, spread evenly
// Neighbouring steps see much the same window, so a step's fit is worth its share of the
// window's independent samples; weighed three times that (the bench's best: less lets the
// lengths expected overrule weak marks, more lets a bump of noise make a dot).
constexpr double kEvidence = 3;
constexpr double kMostFit = 12;     // a window's fit is held within this either way (a crash, a fast fade)
constexpr double kClosedFit = -12;  // a step the squelch shut: a space
constexpr double kCrossing = 0.5;   // an edge is placed where the amplitude is this far from the noise to the mark
constexpr double kShortestMarkDits = 0.5;   // no mark shorter than this
constexpr double kShortestSpaceDits = 0.4;  // nor space
constexpr double kRetimeChange = 0.03;      // the lengths expected are made afresh when the timing moves this far
constexpr double kStepUnitsRange = 1.3;     // and only while the unit stays this near the steps' own
constexpr std::uint64_t kRebaseSteps = 1 << 16;

// ln I0(x), the modified Bessel function of the first kind: a series below 4, the
// asymptotic expansion above.
double logBesselI0(double x) {
  if (x < 4) {
    const double q = x * x / 4;
    double term = 1, sum = 1;
    for (int k = 1; k < 16; ++k) {
      term *= q / (static_cast<double>(k) * k);
      sum += term;
    }
    return std::log(sum);
  }
  const double r = 1 / (8 * x);
  return x - 0.5 * std::log(2 * std::numbers::pi * x) + std::log1p(r + 4.5 * r * r);
}

// A log-normal density on lengths, per step of `stepSeconds`.
double logNormal(double seconds, double mean, double spread, double stepSeconds) {
  const double z = std::log(seconds / mean) / spread;
  return std::exp(-0.5 * z * z) / (spread * std::sqrt(2 * std::numbers::pi) * seconds) * stepSeconds;
}

struct Kind {
  double seconds, share, spread;
};

// Log probabilities of lengths 1..longest steps: the kinds, plus strays spread evenly.
std::vector<double> lengthTable(std::size_t longest, double stepSeconds, std::initializer_list<Kind> kinds,
                                double strayShare, double& total) {
  std::vector<double> p(longest + 1, 0.0);
  total = 0;
  for (std::size_t d = 1; d <= longest; ++d) {
    const double s = static_cast<double>(d) * stepSeconds;
    double v = strayShare / static_cast<double>(longest);
    for (const Kind& k : kinds) v += k.share * logNormal(s, k.seconds, k.spread, stepSeconds);
    p[d] = v;
    total += v;
  }
  return p;
}

}  // namespace

SequenceDetector::SequenceDetector(double baseRate, double dotSeconds, const Levels* seed, const KeyTiming* timing)
    : front_(baseRate, dotSeconds, seed), rate_(baseRate) {
  if (!timing || !(timing->unit > 0) || !(timing->dit > 0) || !(timing->dah > 0)) return;
  sequenced_ = true;
  front_.keepMoments();
  stepSamples_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(timing->unit * rate_ / kStepsPerUnit)));
  timing_ = *timing;
  tables(timing_);
  const double stepSeconds = static_cast<double>(stepSamples_) / rate_;
  // Neighbouring steps see much the same window: together they count as the windows'
  // independent samples within them (the window's noise bandwidth in samples per second).
  evidence_ = kEvidence * std::min(1.0, stepSeconds * front_.levels().bandwidthHz);
  lag_ = static_cast<std::size_t>(std::ceil(kLagUnits * timing_.unit / stepSeconds));
  // Room for the lag and for the longest lengths at any unit the steps serve.
  const std::size_t need = lag_ + 2 * (longestMark_ + longestSpace_) + 8;
  while (ring_ < need) ring_ *= 2;
  endMark_.assign(ring_, -INFINITY);
  endSpace_.assign(ring_, -INFINITY);
  inLong_.assign(ring_, -INFINITY);
  inMark_.assign(ring_, -INFINITY);
  markFrom_.assign(ring_, 0);
  fitSum_.assign(ring_, 0.0);
  startAt_.assign(ring_, 0.0);
  markLen_.assign(ring_, 0);
  spaceLen_.assign(ring_, 0);
  longFrom_.assign(ring_, 0);
  recent_.assign(std::max<std::size_t>(64, (lag_ + 4) * stepSamples_ * 2), Moment{});
  // Step 0 is the quiet before the first: a long space.
  endSpace_[0] = 0;
  inLong_[0] = 0;
  decided_ = front_.decidedSeconds();
}

void SequenceDetector::tables(const KeyTiming& t) {
  const double stepSeconds = static_cast<double>(stepSamples_) / rate_;
  const double unit = t.unit;
  const double dit = std::clamp(t.dit, 0.5 * unit, 2 * unit);
  const double dah = std::clamp(t.dah, 1.8 * dit, 4.5 * dit);
  // Weighting lengthens the marks and shortens the spaces by as much.
  const double heavier = dit - unit;
  const double element = std::max(0.3 * unit, unit - heavier);
  const double letter = std::max(1.5 * unit, 3 * unit - heavier);
  const double word = std::max(4 * unit, 7 * unit - heavier);
  const auto steps = [&](double seconds) {
    return std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(seconds / stepSeconds)));
  };
  std::size_t mark = steps(kLongestMarkDahs * dah), space = steps(kLongestSpaceWords * word);
  if (!endMark_.empty()) {
    // Retimed: the rings were sized when the detector was made.
    const std::size_t room = (ring_ - lag_ - 8) / 2;
    mark = std::min(mark, room / 2);
    space = std::min(space, room - mark);
  }
  longestMark_ = mark;
  longestSpace_ = space;
  double markTotal = 0, spaceTotal = 0;
  std::vector<double> m =
      lengthTable(mark, stepSeconds, {{dit, 0.5, kMarkSpread}, {dah, 0.5, kMarkSpread}}, kStray, markTotal);
  std::vector<double> s = lengthTable(
      space, stepSeconds, {{element, 0.5, kSpaceSpread}, {letter, 0.3, kSpaceSpread}, {word, 0.2, kSpaceSpread}},
      kStray, spaceTotal);
  const auto shortestSpace = static_cast<std::size_t>(std::ceil(kShortestSpaceDits * dit / stepSeconds));
  markLength_.assign(mark + 1, -INFINITY);
  spaceLength_.assign(space + 1, -INFINITY);
  // Nothing much shorter than a dot is a mark or a space: a click, a crash, a bump or a
  // dip of noise (the timing measured from these edges would take it for a dot).
  const auto shortest = static_cast<std::size_t>(std::ceil(kShortestMarkDits * dit / stepSeconds));
  for (std::size_t d = std::max<std::size_t>(1, shortest); d <= mark; ++d) markLength_[d] = std::log(m[d] / markTotal);
  // Spaces past the longest weighed one by one are as likely as that one, whatever their
  // length: pauses, Farnsworth spacing, the end of an over.
  for (std::size_t d = std::max<std::size_t>(1, shortestSpace); d <= space; ++d)
    spaceLength_[d] = std::log(s[d] / spaceTotal);
  longSpace_ = spaceLength_[space];
  longMark_ = markLength_[mark];
  timing_ = t;
}

void SequenceDetector::retime(const KeyTiming& t) {
  if (!sequenced_ || !(t.unit > 0) || !(t.dit > 0) || !(t.dah > 0)) return;
  const auto near = [](double a, double b) { return std::fabs(std::log(a / b)) < std::log(1 + kRetimeChange); };
  if (near(t.unit, timing_.unit) && near(t.dit, timing_.dit) && near(t.dah, timing_.dah)) return;
  const double stepUnit = static_cast<double>(stepSamples_) * kStepsPerUnit / rate_;
  if (std::fabs(std::log(t.unit / stepUnit)) > std::log(kStepUnitsRange)) return;
  tables(t);
}

void SequenceDetector::push(std::complex<double> z, bool silent) {
  front_.push(z, silent);
  if (!sequenced_) return;
  front_.takeEdges();
  for (const Moment& m : front_.takeMoments()) {
    recent_[moments_++ % recent_.size()] = m;
    if (inStep_ == 0) {
      stepAt_ = m.at;
      stepPower_ = stepLevel_ = stepNoise_ = 0;
      stepOpen_ = 0;
    }
    stepPower_ += m.power;
    stepLevel_ += m.level;
    stepNoise_ += m.noise;
    stepOpen_ += m.open ? 1 : 0;
    if (++inStep_ < stepSamples_) continue;
    const double n = static_cast<double>(stepSamples_);
    step(stepPower_ / n, stepLevel_ / n, stepNoise_ / n, 2 * stepOpen_ >= stepSamples_);
    inStep_ = 0;
  }
}

void SequenceDetector::step(double power, double level, double noise, bool open) {
  // How much better the step's power fits a mark than a space: a space's window power is
  // exponential about the noise, a mark's the tone's power plus noise (a Rician amplitude).
  double fit = kClosedFit;
  if (open && noise > 0) {
    const double tone = std::max(level - noise, 0.0);
    const double x = 2 * std::sqrt(power * tone) / noise;
    fit = std::clamp(logBesselI0(x) - tone / noise, -kMostFit, kMostFit);
  }
  const std::uint64_t t = ++steps_;
  const std::size_t at = slot(t);
  startAt_[at] = stepAt_;
  fitSum_[at] = fitSum_[slot(t - 1)] + fit * evidence_;

  double bestMark = -INFINITY;
  std::uint32_t markLength = 0;
  for (std::size_t d = 1; d <= longestMark_ && d <= t; ++d) {
    const std::size_t from = slot(t - d);
    const double v = endSpace_[from] + markLength_[d] + fitSum_[at] - fitSum_[from];
    if (v > bestMark) {
      bestMark = v;
      markLength = static_cast<std::uint32_t>(d);
    }
  }
  // A long mark (a slower sender, a tuning carrier): held from the step before, or begun
  // longestMark_ + 1 steps ago.
  {
    const std::size_t longest = longestMark_ + 1;
    const double held = inMark_[slot(t - 1)] + fit * evidence_;
    const double begun =
        t >= longest ? endSpace_[slot(t - longest)] + longMark_ + fitSum_[at] - fitSum_[slot(t - longest)] : -INFINITY;
    inMark_[at] = std::max(held, begun);
    markFrom_[at] = held >= begun ? markFrom_[slot(t - 1)] : t - longest + 1;
    if (inMark_[at] > bestMark) {
      bestMark = inMark_[at];
      markLength = 0;
    }
  }
  double bestSpace = -INFINITY;
  std::uint32_t spaceLength = 0;
  for (std::size_t d = 1; d <= longestSpace_ && d <= t; ++d) {
    const double v = endMark_[slot(t - d)] + spaceLength_[d];
    if (v > bestSpace) {
      bestSpace = v;
      spaceLength = static_cast<std::uint32_t>(d);
    }
  }
  // A long space: held from the step before, or begun longestSpace_ + 1 steps ago.
  const double stay = inLong_[slot(t - 1)];
  const std::size_t longest = longestSpace_ + 1;
  const double enter = t >= longest ? endMark_[slot(t - longest)] + longSpace_ : -INFINITY;
  inLong_[at] = std::max(stay, enter);
  longFrom_[at] = stay >= enter ? longFrom_[slot(t - 1)] : t - longest + 1;
  if (inLong_[at] >= bestSpace) {
    bestSpace = inLong_[at];
    spaceLength = 0;
  }
  endMark_[at] = bestMark;
  markLen_[at] = markLength;
  endSpace_[at] = bestSpace;
  spaceLen_[at] = spaceLength;

  if (t % kRebaseSteps == 0) rebase();
  // Decided a lag behind; once the squelch has been shut for a while (the signal ended,
  // a deep fade) every course runs through a space there, and all up to now is decided.
  closedRun_ = open ? 0 : closedRun_ + 1;
  std::uint64_t upTo = t > lag_ ? t - lag_ : 0;
  if (static_cast<double>(closedRun_) >= kClosedCommitUnits * kStepsPerUnit) upTo = t;
  const double stepSeconds = static_cast<double>(stepSamples_) / rate_;
  for (std::uint64_t c = committed_ + 1; c <= upTo; ++c) {
    const bool down = markAt(c);
    if (down != down_) {
      down_ = down;
      edges_.push_back({edgeNear(c, down), down});
    }
    committed_ = c;
    decided_ = startAt_[slot(c)] + stepSeconds;
  }
}

double SequenceDetector::edgeNear(std::uint64_t c, bool down) const {
  // Within a step either side of where step c begins, where the window's amplitude
  // crosses half the way from the noise to the mark level: as fine as the moments.
  const std::uint64_t begin = (c - 1) * stepSamples_;
  const std::uint64_t from = begin >= stepSamples_ ? begin - stepSamples_ : 0;
  const std::uint64_t to = std::min(begin + stepSamples_, moments_);
  double at = startAt_[slot(c)];
  if (moments_ > recent_.size() && from < moments_ - recent_.size()) return at;
  for (std::uint64_t i = from; i < to; ++i) {
    const Moment& m = recent_[i % recent_.size()];
    if (!(m.noise > 0) || !(m.level > m.noise)) continue;
    const double a = std::sqrt(m.noise), threshold = a + kCrossing * (std::sqrt(m.level) - a);
    if ((std::sqrt(m.power) >= threshold) == down) {
      at = m.at;
      break;
    }
  }
  if (!edges_.empty()) at = std::max(at, edges_.back().at + 1e-4);
  return at;
}

bool SequenceDetector::markAt(std::uint64_t c) const {
  std::uint64_t end = steps_;
  bool mark = endMark_[slot(end)] > endSpace_[slot(end)];
  for (;;) {
    std::uint64_t start = 0;
    if (mark) {
      const std::uint32_t d = markLen_[slot(end)];
      start = d > 0 ? end + 1 - d : markFrom_[slot(end)];
    } else {
      const std::uint32_t d = spaceLen_[slot(end)];
      start = d > 0 ? end + 1 - d : longFrom_[slot(end)];
    }
    if (start <= c || start == 0 || start > end) return mark;
    end = start - 1;
    mark = !mark;
  }
}

void SequenceDetector::rebase() {
  // Scores only ever matter against each other: keep them near zero.
  const std::size_t at = slot(steps_);
  const double score = std::max(endMark_[at], endSpace_[at]);
  const double sum = fitSum_[at];
  for (std::size_t i = 0; i < ring_; ++i) {
    endMark_[i] -= score;
    endSpace_[i] -= score;
    inLong_[i] -= score;
    inMark_[i] -= score;
    fitSum_[i] -= sum;
  }
}

std::vector<Edge> SequenceDetector::takeEdges() {
  if (!sequenced_) return front_.takeEdges();
  std::vector<Edge> out;
  out.swap(edges_);
  return out;
}

double SequenceDetector::decidedSeconds() const { return sequenced_ ? decided_ : front_.decidedSeconds(); }

}  // namespace velkar::detector
