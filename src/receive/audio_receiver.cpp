// The audio receiver: the front end's edges, the sender's timing measured from them, and
// the text, with the last seconds of audio, baseband and edges kept so that a stretch can
// be decoded again. Nothing is shown until the timing is known (dots told from dashes);
// then the whole stretch kept is decoded with it, so the first characters are not lost
// to acquisition.
#include "receive/audio_receiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "receive/decoder.h"

namespace velkar::receive {

namespace {

constexpr std::size_t kMarksKept = 24;   // marks the timing is measured over
constexpr std::size_t kSpacesKept = 40;  // and spaces
constexpr double kTwoKinds = 1.8;        // dashes at least this much longer than dots
constexpr double kMostDashDits = 4.5;    // and at most this much, for a first measurement
constexpr double kShortestDot = 0.02;    // [s] the detector's window is made for dots from this (60 WPM)
constexpr double kLongestDot = 0.15;     // to this (8 WPM)
constexpr double kCandidateDots[] = {0.025, 0.038, 0.058, 0.088, 0.133};  // [s] about 1.5 apart
constexpr double kElementLow = 0.4, kElementHigh = 2.5;                   // spaces inside characters against dots
constexpr double kFitLow = 0.55, kFitHigh = 1.8;  // a candidate's dots against its own dot, when they fit
constexpr double kPatientSeconds = 4;             // [s] of signal the first choice may wait for the best
constexpr double kNearBest = 0.6;                 // a candidate this near the best score counts as near it
constexpr double kDisagree = 1.5;                 // the candidates tell another speed by this factor
constexpr double kDisagreeSeconds = 3;            // for this long: the decoding detector is rebuilt
constexpr double kPauseUnits = 30;                // a space this long is a pause, not measured
constexpr double kKeepSeconds = 12;               // audio, baseband and edges kept for decoding again
constexpr double kWarmSeconds = 0.6;              // a detector started afresh settles in this
constexpr double kOverPauseSeconds = 1.0;         // a pause at least this long may end an over
constexpr double kBeforeMark = 0.05;              // [s] a cut is made this far before a mark
constexpr double kRedetectChange = 0.3;           // the window is rebuilt when the dot moves this far
constexpr double kRetimeChange = 0.12;            // the text is assembled again when a threshold moves this far
constexpr double kHearingSeconds = 2;             // row 20 shows figures this long after the last signal
constexpr double kLoneSeconds = 2;                // marks of one kind only are shown after this quiet
constexpr double kFirstDot = 0.04;                // [s] the window before anything is measured: 30 WPM
constexpr double kExpectedAgree = 1.25;           // a measured unit this near the expected one agrees with it
constexpr double kExpectedHold = 1.3;  // the window stays made for the expected dot while the measured is this near
constexpr double kWeakHold = 1.6;      // or this near, in a weak signal
constexpr double kWeakDb = 1;
constexpr double kSpacesDb = -3;  // [dB in 2500 Hz] spaces are measured well enough above this              // [dB in
                                  // 2500 Hz] a signal weaker than this
constexpr std::size_t kStrayShare = 3;     // middle spaces this much fewer than the longest are strays
constexpr double kLeastLetterUnits = 1.7;  // a character ends at a space at least this long
constexpr double kGroupsApart = 1.6;       // kinds of space differ at least this much in length
constexpr double kLeastSpaceDits = 0.45;   // shorter spaces are noise in a mark, not measured

// One-dimensional k-means on logarithms with two centres; false when a side is empty.
bool twoMeans(const std::vector<double>& logs, double& low, double& high, std::size_t& lowCount) {
  if (logs.size() < 2) return false;
  low = *std::min_element(logs.begin(), logs.end());
  high = *std::max_element(logs.begin(), logs.end());
  for (int round = 0; round < 12; ++round) {
    const double split = (low + high) / 2;
    double sl = 0, sh = 0;
    std::size_t nl = 0, nh = 0;
    for (double v : logs) {
      if (v < split) {
        sl += v;
        ++nl;
      } else {
        sh += v;
        ++nh;
      }
    }
    if (nl == 0 || nh == 0) return false;
    low = sl / static_cast<double>(nl);
    high = sh / static_cast<double>(nh);
    lowCount = nl;
  }
  return true;
}

// The split of sorted values into at most three runs with the least spread about their
// means, every two neighbouring means at least kGroupsApart apart; means and sizes of the runs.
void splitGroups(const std::vector<double>& sorted, std::vector<double>& means, std::vector<std::size_t>& counts) {
  means.clear();
  counts.clear();
  const std::size_t n = sorted.size();
  if (n == 0) return;
  std::vector<double> sum(n + 1, 0.0), squares(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    sum[i + 1] = sum[i] + sorted[i];
    squares[i + 1] = squares[i] + sorted[i] * sorted[i];
  }
  const auto mean = [&](std::size_t a, std::size_t b) { return (sum[b] - sum[a]) / static_cast<double>(b - a); };
  const auto spread = [&](std::size_t a, std::size_t b) {
    const double s = sum[b] - sum[a];
    return squares[b] - squares[a] - s * s / static_cast<double>(b - a);
  };
  const double apart = std::log(kGroupsApart);
  double best = INFINITY;
  for (std::size_t i = 1; i + 1 < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double cost = spread(0, i) + spread(i, j) + spread(j, n);
      if (cost < best && mean(i, j) - mean(0, i) >= apart && mean(j, n) - mean(i, j) >= apart) {
        best = cost;
        means = {mean(0, i), mean(i, j), mean(j, n)};
        counts = {i, j - i, n - j};
      }
    }
  if (!means.empty()) return;
  for (std::size_t i = 1; i < n; ++i) {
    const double cost = spread(0, i) + spread(i, n);
    if (cost < best && mean(i, n) - mean(0, i) >= apart) {
      best = cost;
      means = {mean(0, i), mean(i, n)};
      counts = {i, n - i};
    }
  }
  if (!means.empty()) return;
  means = {mean(0, n)};
  counts = {n};
}

// 1 when a threshold has moved far enough from the one the text was decoded with.
int moved(double now, double then) { return std::fabs(std::log(now / then)) > std::log(1 + kRetimeChange) ? 1 : 0; }

double meanOf(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

}  // namespace

TimingModel::TimingModel(double unit)
    : assumed_(true),
      dit_(unit),
      dah_(3 * unit),
      unit_(unit),
      dash_(std::sqrt(3.0) * unit),
      letter_(std::sqrt(3.0) * unit),
      word_(std::sqrt(21.0) * unit),
      element_(unit) {}

void TimingModel::addMark(double seconds) {
  if (!(seconds > 0)) return;
  marks_.push_back(seconds);
  if (marks_.size() > kMarksKept) marks_.pop_front();
  update();
}

void TimingModel::addSpace(double seconds) {
  if (!(seconds > 0) || seconds > kPauseUnits * unit_) return;
  spaces_.push_back(seconds);
  if (spaces_.size() > kSpacesKept) spaces_.pop_front();
  update();
}

void TimingModel::update() {
  std::vector<double> logs;
  for (double m : marks_) logs.push_back(std::log(m));
  double low = 0, high = 0;
  std::size_t lowCount = 0;
  if (twoMeans(logs, low, high, lowCount) && high - low >= std::log(kTwoKinds)) {
    dit_ = std::exp(low);
    dah_ = std::exp(high);
    // Dots and dashes of a sender, not noise: both seen more than once, three to one or so.
    if (lowCount >= 2 && logs.size() - lowCount >= 2 && high - low <= std::log(kMostDashDits)) ready_ = true;
  } else if (!marks_.empty()) {
    // One kind of mark only: the spaces tell which. Inside a character a space is as long
    // as a dot, and a dash is three of them; between characters three.
    const double c = std::exp(meanOf(logs));
    bool dots = true;
    if (ready_ || assumed_) {
      dots = std::fabs(std::log(c / dit_)) < std::fabs(std::log(c / dah_));
    } else if (!spaces_.empty()) {
      const double shortest = *std::min_element(spaces_.begin(), spaces_.end());
      dots = c < 2 * shortest;
    }
    if (dots) {
      dit_ = c;
      if (!ready_) dah_ = 3 * c;
    } else {
      dah_ = c;
      if (!ready_) dit_ = c / 3;
    }
    if (marks_.size() >= 6) ready_ = true;
  }
  const double guess = (dit_ + dah_) / 4;  // a dot and a dash are four units at any weight
  dash_ = std::sqrt(dit_ * dah_);

  // Spaces: the short ones inside characters, then between characters and between words,
  // as the best split of their lengths into three groups (or two, or one) whose means
  // stand well apart.
  std::vector<double> sl;
  // Gaps in a mark are short against its dot; a heavy sender's spaces inside characters are
  // short against its long dots too, but not against the unit the operator expects.
  const double least = expected_ > 0 && std::fabs(std::log(guess / expected_)) < std::log(kExpectedAgree)
                           ? std::min(dit_, expected_)
                           : dit_;
  for (double s : spaces_)
    if (s < kPauseUnits * guess && s > kLeastSpaceDits * least) sl.push_back(std::log(s));
  std::sort(sl.begin(), sl.end());
  double element = guess, letterSpace = 3 * guess, wordSpace = 7 * guess;
  std::size_t elements = 0;
  std::vector<double> means;
  std::vector<std::size_t> counts;
  splitGroups(sl, means, counts);
  // Three kinds in order; fewer are named by their lengths against the marks' unit.
  const auto kind = [guess](double seconds) { return seconds < 2 * guess ? 0 : seconds < 5 * guess ? 1 : 2; };
  int previous = -1;
  for (std::size_t g = 0; g < means.size(); ++g) {
    const double length = std::exp(means[g]);
    int k = means.size() == 3 ? static_cast<int>(g) : std::max(kind(length), previous + 1);
    // Text has spaces between characters before it has any between words. Of spaces of
    // two kinds, the short ones inside characters, the long ones are between characters
    // however long (Farnsworth spacing); of three kinds, when the longest are three times
    // as many as the middle ones, they are, and those few are strays.
    if (means.size() == 2 && previous == 0) k = 1;
    if (means.size() == 3 && counts[1] * kStrayShare <= counts[2] && g > 0) {
      if (g == 1) continue;
      k = 1;
    }
    previous = k;
    if (k == 0) {
      element = length;
      elements = counts[g];
    } else if (k == 1) {
      letterSpace = length;
      wordSpace = std::max(wordSpace, length * 7 / 3);
    } else {
      wordSpace = length;
    }
  }
  element_ = element;
  elements_ = elements;
  // A dot with the space after it is two units whatever the weighting.
  unit_ = elements >= 3 ? (dit_ + element) / 2 : guess;
  // In noise, gaps inside broken marks can pass for the element spaces and the real ones
  // for letter spaces: a character ends only after a space of one and a half units.
  letter_ = std::max(std::sqrt(element * letterSpace), kLeastLetterUnits * guess);
  word_ = std::clamp(std::sqrt(letterSpace * wordSpace), 1.4 * letterSpace, 2.2 * letterSpace);
}

bool TimingModel::consistent() const {
  return ready_ && elements_ >= 2 && element_ > kElementLow * dit_ && element_ < kElementHigh * dit_;
}

void Assembler::edge(const detector::Edge& e, TimingModel& model, bool learn) {
  lastEdge_ = e.at;
  if (e.down) {
    if (down_) return;
    advance(e.at, model);
    if (lastFall_ >= 0 && learn) model.addSpace(e.at - lastFall_);
    if (pattern_.empty()) charStart_ = e.at;
    lastRise_ = e.at;
    down_ = true;
  } else {
    if (!down_) return;
    if (learn) model.addMark(e.at - lastRise_);
    pattern_ += e.at - lastRise_ > model.dashThreshold() ? '-' : '.';
    lastFall_ = e.at;
    down_ = false;
  }
}

void Assembler::advance(double now, const TimingModel& model) {
  if (down_ || lastFall_ < 0) return;
  if (!pattern_.empty() && now - lastFall_ > model.letterThreshold()) finish();
  if (!spaced_ && now - lastFall_ > model.wordThreshold()) {
    out_.push_back({' ', lastFall_, lastFall_});
    spaced_ = true;
  }
}

void Assembler::finish() {
  out_.push_back({decodeOnAir(pattern_), charStart_, lastFall_});
  pattern_.clear();
  spaced_ = false;
}

std::vector<Printed> Assembler::take() {
  std::vector<Printed> out;
  out.swap(out_);
  return out;
}

AudioReceiver::AudioReceiver(const AudioReceiverSettings& s)
    : rate_(s.sampleRate),
      work_(s.sampleRate),
      search_(work_.rate(), s.pitchHz),
      base_(work_.rate()),
      expectedDot_(s.wpm > 0 ? 1.2 / s.wpm : 0) {
  if (search_.found()) base_.setPitch(search_.pitchHz());
  model_ = startingModel();
  builtDot_ = firstDot();
  detector_ = std::make_unique<detector::SequenceDetector>(base_.rate(), builtDot_);
  startCandidates();
}

TimingModel AudioReceiver::startingModel() const {
  if (expectedDot_ <= 0) return TimingModel();
  TimingModel model(expectedDot_);
  model.expect(expectedDot_);
  return model;
}

double AudioReceiver::firstDot() const {
  return expectedDot_ > 0 ? std::clamp(expectedDot_, kShortestDot, kLongestDot) : kFirstDot;
}

double AudioReceiver::dotOf(const TimingModel& model) const {
  // A window must resolve a heavy sender's short spaces as well as its dots; in a weak
  // signal the spaces come out short (noise breaks marks) and only the dots count.
  return detector_ && detector_->snrDb() < kSpacesDb ? model.ditSeconds() : model.shortestSeconds();
}

double AudioReceiver::windowFor(double ditSeconds) const {
  // In noise the measured dots come out short (noise breaks marks), and a window made
  // narrower for them lets in more noise: while the measurement stays near the speed
  // expected, the window is made for that; the weaker the signal, the less a measured
  // dot is trusted.
  const double hold = detector_ && detector_->snrDb() < kWeakDb ? kWeakHold : kExpectedHold;
  const double dot =
      expectedDot_ > 0 && std::fabs(std::log(ditSeconds / expectedDot_)) < std::log(hold) ? expectedDot_ : ditSeconds;
  return std::clamp(dot, kShortestDot, kLongestDot);
}

bool AudioReceiver::agreesWithExpected(double unitSeconds) const {
  return expectedDot_ > 0 && std::fabs(std::log(unitSeconds / expectedDot_)) < std::log(kExpectedAgree);
}

void AudioReceiver::startCandidates() {
  candidates_.clear();
  for (double dot : kCandidateDots) {
    Candidate c;
    c.model.expect(expectedDot_);
    c.detector = std::make_unique<detector::EdgeDetector>(base_.rate(), dot);
    candidates_.push_back(std::move(c));
  }
}

double AudioReceiver::scoreOf(const Candidate& c) { return c.detector->markOverNoise() / c.detector->dotSeconds(); }

const AudioReceiver::Candidate* AudioReceiver::bestCandidate(bool patient) const {
  // A window inside the marks sees their full power, so the marks' power over the noise
  // grows with the window; per length of window it is the same for every window that
  // fits, and lower for one so short that noise makes marks of its own. A longer window
  // that runs the elements of characters together looks as good: of the candidates near
  // the best, the shortest. While the best of all has not yet measured a timing that
  // fits it, the patient wait for it.
  const auto score = [](const Candidate& c) { return scoreOf(c); };
  const auto fits = [](const Candidate& c) {
    const double fit = c.model.ditSeconds() / c.detector->dotSeconds();
    return c.model.consistent() && fit >= kFitLow && fit <= kFitHigh;
  };
  // The patient settle at once on a choice that agrees with the speed expected.
  const Candidate* top = nullptr;
  for (const Candidate& c : candidates_)
    if (!top || score(c) > score(*top)) top = &c;
  if (!top) return nullptr;
  const Candidate* choice = nullptr;
  for (const Candidate& c : candidates_)
    if (fits(c) && score(c) >= kNearBest * score(*top)) {
      choice = &c;
      break;
    }
  if (patient && !fits(*top) && !(choice && agreesWithExpected(choice->model.unitSeconds()))) return nullptr;
  return choice;
}

AudioReceiver::~AudioReceiver() = default;

void AudioReceiver::feed(const float* samples, std::size_t count) {
  const auto keepWorking = static_cast<std::size_t>(kKeepSeconds * work_.rate());
  const auto keepBaseband = static_cast<std::size_t>(kKeepSeconds * base_.rate());
  const auto factor = static_cast<std::size_t>(base_.factor());
  for (std::size_t i = 0; i < count; ++i) {
    ++fed_;
    double x = 0;
    bool silent = false;
    if (!work_.push(samples[i], x, silent)) continue;
    ++working_;
    audio_.push_back(silent ? 0.0f : static_cast<float>(x == 0.0 ? 1e-30 : x));
    // Trimmed in whole baseband steps, so that mixing the kept audio again lines up.
    if (audio_.size() > keepWorking + factor) {
      audio_.erase(audio_.begin(), audio_.begin() + static_cast<long>(factor));
      audioStart_ += factor;
    }
    if (search_.push(x, silent)) {
      if (search_.decisions() != pitchDecisions_) {
        pitchDecisions_ = search_.decisions();
        remix();
        continue;
      }
      if (search_.found()) base_.setPitch(search_.pitchHz());
    }
    if (!search_.found()) continue;
    std::complex<double> z;
    bool zSilent = false;
    if (!base_.push(x, silent, z, zSilent)) continue;
    ++basebandCount_;
    baseband_.emplace_back(zSilent ? std::complex<float>{} : std::complex<float>(z));
    if (baseband_.size() > keepBaseband) {
      baseband_.pop_front();
      ++basebandStart_;
    }
    detector_->push(z, zSilent);
    for (Candidate& c : candidates_) c.detector->push(z, zSilent);
  }
  afterBlock();
}

void AudioReceiver::afterBlock() {
  const double offset = static_cast<double>(detectorStart_) / base_.rate();
  for (detector::Edge e : detector_->takeEdges()) {
    e.at += offset;
    if (lockedAt_ < 0) lockedAt_ = e.at;
    edges_.push_back(e);
    assembler_.edge(e, model_, true);
  }
  const double decided = detector_->decidedSeconds() + offset;
  assembler_.advance(decided, model_);
  if (model_.consistent()) detector_->retime(model_.keyTiming());
  for (const Printed& p : assembler_.take()) printed_.push_back(p);
  const double keepFrom = static_cast<double>(basebandStart_) / base_.rate();
  while (!edges_.empty() && edges_.front().at < keepFrom) edges_.pop_front();

  const double candidateOffset = static_cast<double>(candidatesStart_) / base_.rate();
  for (Candidate& c : candidates_) {
    for (detector::Edge e : c.detector->takeEdges()) {
      e.at += candidateOffset;
      c.measure.edge(e, c.model, true);
    }
    c.measure.take();
  }
  // Patient for the first seconds of a signal, then content with what fits.
  const double since = lockedAt_ < 0 ? 0 : decided - lockedAt_;
  const Candidate* best = bestCandidate(!acquired_ && since < kPatientSeconds);
  // Once decoding, the decoder's own timing is followed as long as it holds together.
  if (best && acquired_ && !model_.consistent() &&
      std::fabs(std::log(best->model.ditSeconds() / model_.ditSeconds())) > std::log(kDisagree)) {
    if (disagreeSince_ < 0) disagreeSince_ = decided;
  } else {
    disagreeSince_ = -1;
  }

  bool changed = false;
  if (!acquired_ &&
      (best || (assembler_.lastEdgeSeconds() >= 0 && decided - assembler_.lastEdgeSeconds() > kLoneSeconds))) {
    acquired_ = true;
    // Without a candidate's timing (marks of one kind, or a stray mark before the
    // signal) the decoder's own is used until a candidate's holds together.
    provisional_ = !best;
    if (best) model_ = best->model;
    redetect(dotOf(model_));
    changed = true;
  } else if (provisional_ && best) {
    provisional_ = false;
    if (std::fabs(std::log(best->model.ditSeconds() / model_.ditSeconds())) > std::log(1 + kRedetectChange)) {
      model_ = best->model;
      redetect(dotOf(model_), true);
      changed = true;
    }
  } else if (disagreeSince_ >= 0 && decided - disagreeSince_ > kDisagreeSeconds) {
    disagreeSince_ = -1;
    model_ = best->model;
    redetect(dotOf(model_));
    changed = true;
  } else if (acquired_ && std::fabs(std::log(windowFor(dotOf(model_)) / builtDot_)) > std::log(1 + kRedetectChange)) {
    redetect(dotOf(model_));
    changed = true;
  } else if (acquired_ && moved(model_.dashThreshold(), decodedWith_[0]) +
                                  moved(model_.letterThreshold(), decodedWith_[1]) +
                                  moved(model_.wordThreshold(), decodedWith_[2]) >
                              0) {
    retime();
    changed = true;
  }
  // Text older than what is kept can no longer change.
  std::size_t settled = 0;
  while (settled < printed_.size() && printed_[settled].end < keepFrom - 1) ++settled;
  if (acquired_ && settled > 0) {
    for (std::size_t i = 0; i < settled; ++i) frozen_ += printed_[i].c;
    printed_.erase(printed_.begin(), printed_.begin() + static_cast<long>(settled));
    changed = true;
  }
  if (acquired_) rebuildText();
  static_cast<void>(changed);
}

void AudioReceiver::remix() {
  // Another tone may be another sender: the timing is learnt afresh.
  acquired_ = false;
  provisional_ = false;
  model_ = startingModel();
  lockedAt_ = -1;
  disagreeSince_ = -1;
  base_ = detector::Baseband(work_.rate());
  base_.setPitch(search_.pitchHz());
  baseband_.clear();
  const auto factor = static_cast<std::uint64_t>(base_.factor());
  basebandStart_ = audioStart_ / factor;
  basebandCount_ = basebandStart_;
  for (float v : audio_) {
    std::complex<double> z;
    bool zSilent = false;
    if (!base_.push(v, v == 0.0f, z, zSilent)) continue;
    ++basebandCount_;
    baseband_.emplace_back(zSilent ? std::complex<float>{} : std::complex<float>(z));
  }
  startCandidates();
  candidatesStart_ = basebandStart_;
  for (const auto& z : baseband_)
    for (Candidate& c : candidates_) c.detector->push(std::complex<double>(z), z == std::complex<float>{});
  redetect(firstDot(), true);
}

double AudioReceiver::keptCut() const {
  if (basebandStart_ == 0) return 0;
  const double from = static_cast<double>(basebandStart_) / base_.rate() + kWarmSeconds;
  for (std::size_t i = 1; i < edges_.size(); ++i)
    if (edges_[i].down && edges_[i].at >= from && edges_[i].at - edges_[i - 1].at > model_.letterThreshold())
      return edges_[i].at - std::min(kBeforeMark, 0.5 * (edges_[i].at - edges_[i - 1].at));
  return from;
}

double AudioReceiver::cutSeconds() const {
  // The quiet before each edge: back to the previous edge, or to the start of what is kept
  // (before the first sample fed, nothing).
  const double kept = static_cast<double>(basebandStart_) / base_.rate();
  const auto quietBefore = [&](std::size_t i) {
    if (i > 0) return edges_[i].at - edges_[i - 1].at;
    return basebandStart_ == 0 ? INFINITY : edges_[0].at - kept;
  };
  // From the start of the current over (after the last pause: the sender may have changed)...
  const double pause = std::max(kOverPauseSeconds, 2 * model_.wordThreshold());
  for (std::size_t i = edges_.size(); i-- > 0;)
    if (edges_[i].down && quietBefore(i) > pause) return edges_[i].at - kBeforeMark;
  // ...or of everything, when nothing has been dropped yet...
  if (basebandStart_ == 0) return 0;
  // ...or from the first character start after a detector started afresh has settled.
  const double from = kept + kWarmSeconds;
  for (std::size_t i = 0; i < edges_.size(); ++i)
    if (edges_[i].down && edges_[i].at >= from && quietBefore(i) > model_.letterThreshold())
      return edges_[i].at - std::min(kBeforeMark, 0.5 * quietBefore(i));
  return from;
}

void AudioReceiver::redetect(double dotSeconds, bool allKept) {
  dotSeconds = windowFor(dotSeconds);
  dotSeconds = std::clamp(dotSeconds, kShortestDot, kLongestDot);
  const detector::Levels levels = detector_->levels();
  // Once the sender's timing holds together, the key is decided over it.
  const detector::KeyTiming timing = model_.keyTiming();
  auto fresh = std::make_unique<detector::SequenceDetector>(base_.rate(), dotSeconds, &levels,
                                                            model_.consistent() ? &timing : nullptr);
  for (const auto& z : baseband_) fresh->push(std::complex<double>(z), z == std::complex<float>{});
  const double offset = static_cast<double>(basebandStart_) / base_.rate();
  std::vector<detector::Edge> edges = fresh->takeEdges();
  for (auto& e : edges) e.at += offset;
  detector_ = std::move(fresh);
  detectorStart_ = basebandStart_;
  builtDot_ = dotSeconds;

  // The timing measured afresh over the stretch, then the text assembled with it.
  edges_.assign(edges.begin(), edges.end());
  const double cut = allKept ? keptCut() : cutSeconds();
  TimingModel model;
  model.expect(expectedDot_);
  Assembler measure;
  for (const auto& e : edges)
    if (e.at >= cut) measure.edge(e, model, true);
  // Measured afresh, unless that disagrees with what the window was built on.
  if (model.consistent() && std::fabs(std::log(dotOf(model) / dotSeconds)) < std::log(kDisagree)) model_ = model;
  replaceFrom(cut, edges);
}

void AudioReceiver::retime() {
  const double cut = cutSeconds();
  replaceFrom(cut, std::vector<detector::Edge>(edges_.begin(), edges_.end()));
}

void AudioReceiver::replaceFrom(double cut, const std::vector<detector::Edge>& edges) {
  while (!printed_.empty() && printed_.back().start >= cut) printed_.pop_back();
  // A character cut through keeps its old reading.
  const double from = printed_.empty() ? cut : std::max(cut, printed_.back().end + 1e-6);
  edges_.erase(std::remove_if(edges_.begin(), edges_.end(), [](const detector::Edge&) { return true; }), edges_.end());
  assembler_ = Assembler();
  bool first = true;
  for (const auto& e : edges) {
    edges_.push_back(e);
    if (e.at < from) continue;
    if (first && !e.down) continue;
    first = false;
    assembler_.edge(e, model_, false);
  }
  const double offset = static_cast<double>(detectorStart_) / base_.rate();
  assembler_.advance(detector_->decidedSeconds() + offset, model_);
  for (const Printed& p : assembler_.take()) printed_.push_back(p);
  decodedWith_ = {model_.dashThreshold(), model_.letterThreshold(), model_.wordThreshold()};
}

void AudioReceiver::rebuildText() {
  text_ = frozen_;
  for (const Printed& p : printed_) text_ += p.c;
}

bool AudioReceiver::hearing() const { return acquired_ && detector_->heardWithin(kHearingSeconds); }

double AudioReceiver::snrDb() const { return detector_->snrDb(); }

std::string AudioReceiver::status() const {
  if (!hearing()) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%ld Hz  SNR %ld dB  %ld WPM", std::lround(pitchHz()), std::lround(snrDb()),
                std::lround(wpm()));
  return text;
}

}  // namespace velkar::receive
