// Key edges decided over the sender's timing rather than moment by moment. The matched
// window's power (from an EdgeDetector, which also keeps the levels and the squelch) is
// summed into steps of an eighth of a unit; the key's most likely course over them is
// found by an explicit-duration Viterbi search: marks of about one or three units,
// spaces of about one or three units or of any length from a word space up, each length
// weighed by how likely the sender's timing makes it, each step by how well its power
// fits a mark or a space at the local levels. A noise dip inside a dash costs less than
// a dash split in two, a bump of noise in a space less than a dot of its own.
//
// Decisions are made a fixed lag (eight units, about a character) behind the newest step:
// by then the best courses through the recent past agree. Where the squelch has been shut
// for a unit (the signal ended, a deep fade) every course is in a space, and all up to
// then is decided at once. An edge is placed between the moments, where the window's
// amplitude crosses half the way to the mark level. Times are seconds from the first
// sample fed.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detector/cw_front.h"

namespace velkar::detector {

/// The lengths the sender keys [s]: what the search expects marks and spaces to be.
struct KeyTiming {
  double dit = 0;   // the dot as keyed (heavier weighting: longer)
  double dah = 0;   // the dash as keyed
  double unit = 0;  // a dot and the space after it are two units
};

/// Baseband samples to key edges, for one dot window; with a timing, edges come from the
/// search over it, without one they are the EdgeDetector's own.
class SequenceDetector {
 public:
  SequenceDetector(double baseRate, double dotSeconds, const Levels* seed = nullptr, const KeyTiming* timing = nullptr);
  /// One baseband sample.
  void push(std::complex<double> z, bool silent);
  /// The sender's timing moved (drift): the lengths expected follow it.
  void retime(const KeyTiming& timing);

  /// Edges decided since the last take, oldest first.
  std::vector<Edge> takeEdges();
  /// The time up to which the key is decided [s].
  double decidedSeconds() const;
  /// Whether the edges come from the search over the timing.
  bool sequenced() const { return sequenced_; }

  bool heardWithin(double seconds) const { return front_.heardWithin(seconds); }
  double dotSeconds() const { return front_.dotSeconds(); }
  Levels levels() const { return front_.levels(); }
  double snrDb() const { return front_.snrDb(); }
  double markOverNoise() const { return front_.markOverNoise(); }

 private:
  void tables(const KeyTiming& timing);
  void step(double power, double level, double noise, bool open);
  bool markAt(std::uint64_t c) const;                 // the best course's state at step c
  double edgeNear(std::uint64_t c, bool down) const;  // [s] an edge decided at the start of step c
  std::size_t slot(std::uint64_t t) const { return static_cast<std::size_t>(t) & (ring_ - 1); }
  void rebase();

  EdgeDetector front_;
  bool sequenced_ = false;
  double rate_;
  KeyTiming timing_{};
  std::size_t stepSamples_ = 1;  // baseband moments per step
  double evidence_ = 1;          // weight of one step's fit: its share of an independent window
  std::size_t longestMark_ = 1;  // [steps] the longest mark, and space, weighed one by one;
  std::size_t longestSpace_ = 1;
  std::vector<double> markLength_, spaceLength_;  // log probability of each length [steps]
  double longSpace_ = 0;                          // of a space longer than longestSpace_
  double longMark_ = 0;                           // and of a mark longer than longestMark_
  std::size_t lag_ = 1;                           // [steps]

  // The last moments, to place edges finer than a step.
  std::vector<Moment> recent_;
  std::uint64_t moments_ = 0;

  // The step being summed.
  std::size_t inStep_ = 0;
  double stepPower_ = 0, stepLevel_ = 0, stepNoise_ = 0;
  std::size_t stepOpen_ = 0;
  double stepAt_ = 0;

  // Per step, in rings: the best scores of a course whose mark (or space) ends there, the
  // length of that last mark or space (0: a long space), a long space's first step, the
  // running sum of the steps' fits to a mark over a space, and where the step began.
  std::size_t ring_ = 1;
  std::vector<double> endMark_, endSpace_, inLong_, inMark_, fitSum_, startAt_;
  std::vector<std::uint32_t> markLen_, spaceLen_;
  std::vector<std::uint64_t> longFrom_, markFrom_;
  std::uint64_t steps_ = 0;  // steps searched; step 0 is the quiet before the first
  std::uint64_t committed_ = 0;
  std::uint64_t closedRun_ = 0;  // steps the squelch has been shut
  bool down_ = false;
  double decided_ = 0;
  std::vector<Edge> edges_;
};

}  // namespace velkar::detector
