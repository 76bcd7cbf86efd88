// The front end of the audio receiver, from samples to decided key edges. Times are
// seconds from the first sample fed; powers are linear; SNR figures are stated for a
// 2500 Hz bandwidth.
//
//   input -> WorkingRate (about 8000/s, DC and hum removed, digital silence marked)
//         -> PitchSearch (a spectrum averaged over seconds: the strongest keyed tone)
//         -> Baseband (mixed down at the pitch, about 1000 samples/s)
//         -> EdgeDetector (a window matched to the dot, levels from the noise and the
//            marks around each moment, a squelch, decisions with hysteresis and hold)
#pragma once
#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace velkar::detector {

inline constexpr double kSearchLowHz = 300;
inline constexpr double kSearchHighHz = 1200;

/// Input samples brought to a working rate near 8000/s (whole-number averaging), with a
/// high-pass that takes out DC and mains hum. A working sample made only of exact zeros
/// is digital silence (a capture that has nothing yet, a recording past its end), except
/// in a recording without noise: zeros after a mark-long sound that followed zeros are its
/// spaces, and from the first of them a faint noise under the peaks gives it a floor.
/// Strong impulses (static crashes) are blanked: where the power above the keyed tones'
/// band stands far over its usual level, and as large a share of the whole power as noise
/// has there (a tone under it would lower the share), the sound is wideband, not a tone,
/// and is set to next to nothing (not silence).
class WorkingRate {
 public:
  explicit WorkingRate(int inputRate);
  double rate() const { return rate_; }
  /// One input sample in [-1, 1]; true with `out` and `silent` set when a working sample is ready.
  bool push(float x, double& out, bool& silent);

 private:
  // Second-order high-pass, direct form I.
  struct HighPass {
    HighPass(double hz, double q, double rate);
    double step(double x);
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };

  int factor_;
  double rate_;
  double sum_ = 0;
  int phase_ = 0;
  bool allZero_ = true;
  HighPass dc_;                  // DC and hum out
  HighPass above1_, above2_;     // the band above the tones, for the blanker
  std::uint64_t made_ = 0;       // working samples made
  std::uint64_t zeroRun_ = 0;    // of zeros in a row, up to now
  std::uint64_t soundFrom_ = 0;  // where the last sound after a gap began
  bool heardSound_ = false;
  bool afterGap_ = false;  // a sound has begun after a gap
  bool spaceRun_ = false;  // the zeros now are a space
  bool clean_ = false;     // spaces of zeros are being heard: the recording has no noise
  double peak_ = 0;        // the recent peak
  double peakFall_;
  double faint_;                            // the faint noise's amplitude, of the peak
  std::uint32_t faintState_ = 1;            // its generator
  double wholeShort_ = 0, aboveShort_ = 0;  // the last milliseconds' powers
  double wholeUsual_ = 0, aboveUsual_ = 0;  // and their usual levels (a low quantile)
  int settled_ = 0;                         // working samples of sound seen
  std::size_t blankFor_ = 0;                // working samples still to blank
  std::size_t hang_;                        // blanked past the impulse [working samples]
  double shortRate_, usualStep_;
  double whiteShare_;  // of white noise's power, above the tones
};

/// Finds the tone to decode: Hann-windowed single-bin transforms every 10 Hz over 100 ms
/// blocks, averaged over about half a second (to lock) and a few seconds (to compare).
/// Only keyed tones count (loud in some blocks, down to the noise in others over the last
/// two seconds): mains hum, a carrier or a birdie holds its power in every block.
/// It locks on a tone that holds its place; it moves to another one, at least 50 Hz away,
/// only when that has been clearly stronger for seconds; a near peak it follows slowly.
/// A given pitch is searched within 50 Hz of it only.
class PitchSearch {
 public:
  /// `givenHz` 0 searches kSearchLowHz..kSearchHighHz.
  PitchSearch(double workRate, double givenHz);
  /// One working sample; true when a block has been judged.
  bool push(double x, bool silent);
  /// Whether a tone has been found (a given pitch counts as found from the start).
  bool found() const { return found_; }
  /// Where the tone is [Hz].
  double pitchHz() const { return pitch_; }
  /// Bumped whenever the pitch is decided afresh (the first lock, a move to another tone,
  /// a given pitch corrected to where the tone really is): the audio so far was mixed at
  /// the wrong pitch.
  int decisions() const { return decisions_; }

 private:
  struct Bin {
    double hz;
    double coeff;
    double s1 = 0, s2 = 0;
    double mid = 0, slow = 0;  // averaged block powers
  };
  void judge();
  double peakNear(std::size_t k) const;  // interpolated peak frequency around bin k
  bool keyed(std::size_t k) const;       // whether bin k's power goes on and off
  double slowAt(double hz) const;
  double midAt(double hz) const;

  std::vector<Bin> bins_;
  std::vector<double> hann_;
  std::vector<double> recent_;  // each bin's last block powers, a ring per bin
  std::size_t pos_ = 0;
  bool blockSilent_ = true;
  int blocks_ = 0;
  double given_;
  double pitch_;
  bool found_;
  bool refined_ = false;  // a given pitch, once corrected to the tone
  int decisions_ = 0;
  double candidateHz_ = 0;
  int candidateBlocks_ = 0;
  double rivalHz_ = 0;
  int rivalBlocks_ = 0;
};

/// Mixes working samples down at the pitch and decimates to about 1000 samples/s (sums
/// of two neighbouring blocks: nulls at every multiple of half the baseband rate).
class Baseband {
 public:
  explicit Baseband(double workRate);
  double rate() const { return rate_; }
  int factor() const { return factor_; }
  void setPitch(double hz);
  /// One working sample; true with `out` set (and `silent`, all its samples silent) when a baseband sample is ready.
  bool push(double x, bool silent, std::complex<double>& out, bool& outSilent);

 private:
  double workRate_;
  int factor_;
  double rate_;
  std::complex<double> osc_{1, 0}, step_{1, 0};
  int renorm_ = 0;
  std::complex<double> sum_{}, previous_{};
  bool silent_ = true, previousSilent_ = true;
  int phase_ = 0;
};

/// A decided key edge.
struct Edge {
  double at;  // [s]
  bool down;
};

/// One moment as the detector judged it: what a detector deciding over the sender's
/// timing needs of it.
struct Moment {
  double at;     // [s] where the moment's window is centred
  double power;  // the matched window's power
  double level;  // the mark level around the moment (0 where none)
  double noise;  // the noise floor
  bool open;     // the squelch let the moment through
};

/// What the detector measured of the levels, to start another one where it left off.
struct Levels {
  double noise = 0;        // mean power of the matched window on noise alone
  double mark = 0;         // mean power in marks
  double bandwidthHz = 0;  // the window's noise bandwidth the noise was measured in
};

/// Baseband samples to key edges, for one dot length. The window is a coherent sum over
/// part of a dot (two boxcars of half that each: the sidelobes fall off fast); each moment
/// is judged a little late, against the strongest window power within a few dots either
/// side (so fading is followed and a mark's own top is known at its rising edge; strong
/// marks on a fast fade's flank, within a fraction of a second) and the noise floor. The
/// squelch opens only where the power around the moment stands clearly above the noise
/// (a little less clearly just after a signal); elsewhere the key is up. A change must last
/// part of a dot to count, more of it where the marks are weak.
class EdgeDetector {
 public:
  /// `seed` carries levels over from an earlier detector (nullptr: learn from the first audio).
  EdgeDetector(double baseRate, double dotSeconds, const Levels* seed = nullptr);
  /// One baseband sample.
  void push(std::complex<double> z, bool silent);

  /// Edges decided since the last take, oldest first.
  std::vector<Edge> takeEdges();
  /// The time up to which the level is decided [s].
  double decidedSeconds() const;
  bool down() const { return down_; }
  /// Whether a signal was heard within the last `seconds` of decided time.
  bool heardWithin(double seconds) const;
  double dotSeconds() const { return dot_; }
  Levels levels() const { return {noise_, mark_, enbwHz_}; }
  /// Keep every moment judged from now on, for takeMoments().
  void keepMoments() { keepMoments_ = true; }
  /// Moments judged since the last take, oldest first.
  std::vector<Moment> takeMoments();
  /// Mark power over the noise, for a 2500 Hz bandwidth [dB]; only meaningful while heard.
  double snrDb() const;
  /// Mark power over the noise in the window itself (a ratio): highest for the window
  /// that matches the sender's dot.
  double markOverNoise() const { return mark_ / std::max(noise_, 1e-30); }

 private:
  void decide(std::uint64_t j);
  double powerAt(std::uint64_t j) const { return power_[j % power_.size()]; }
  double secondsAt(std::uint64_t j) const;  // [s] when the keying judged at sample j happened
  bool silentAt(std::uint64_t j) const { return silent_[j % silent_.size()]; }

  double rate_;
  double dot_;
  std::size_t half1_, half2_;  // the two boxcars [samples]
  std::size_t reach_;          // the mark level is taken within this either side [samples]
  std::size_t nearReach_;      // and for strong marks within this [samples]
  std::size_t nearLeast_;      // from at least this many samples of marks
  std::size_t around_;         // the squelch's mean power is taken within this either side [samples]
  std::size_t hold_;           // [samples]
  std::size_t weakHold_;       // [samples] where the marks are weak
  double delay_;               // [samples] from a tone's start to the window's half-way rise
  double enbwHz_;              // the window's equivalent noise bandwidth [Hz]

  std::vector<std::complex<double>> in_, mid_;  // boxcar rings
  std::complex<double> sum1_{}, sum2_{};
  std::uint64_t count_ = 0;  // baseband samples pushed
  std::vector<double> power_;
  std::vector<bool> silent_;     // the window is no level: it reaches into silence or before the first sample
  std::vector<bool> inSilence_;  // it reaches into silence: the key is up
  // Window powers clear of the noise within a reach of the moment, oldest first, and their sum.
  struct ClearMarks {
    std::deque<std::pair<std::uint64_t, double>> at;  // sample, window power
    double sum = 0;
    void add(std::uint64_t j, double p) {
      at.emplace_back(j, p);
      sum += p;
    }
    // Those more than `reach` before sample j leave.
    void dropOlder(std::uint64_t j, std::size_t reach) {
      while (!at.empty() && at.front().first + reach < j) {
        sum -= at.front().second;
        at.pop_front();
      }
    }
    std::size_t size() const { return at.size(); }
    double mean(double none) const { return at.empty() ? none : sum / static_cast<double>(at.size()); }
  };
  ClearMarks strong_;             // counted into the mark level
  ClearMarks near_;               // the same within the near reach
  std::size_t nearAhead_ = 0;     // of them at or after the moment decided
  std::uint64_t strongNext_ = 0;  // the next window to be counted into the mark level
  std::size_t least_ = 1;         // samples of marks the squelch wants around
  double aroundSum_ = 0;
  std::size_t aroundCount_ = 0;    // samples with sound in the squelch's stretch
  std::uint64_t next_ = 0;         // next sample to decide
  std::uint64_t silentUntil_ = 0;  // windows before this sample reach into silence

  double noise_ = 0, mark_ = 0;
  std::uint64_t markSamples_ = 0;  // the mark level is a plain mean until it has seen this many
  bool noiseKnown_ = false;
  std::vector<double> learn_;
  std::vector<double> learnSamples_;  // baseband sample powers while the first noise is learnt
  double sampleWider_ = 1;            // a baseband sample's noise bandwidth over the window's
  bool raw_ = false, down_ = false;
  bool upSeen_ = false;  // a moment has been decided with the key up
  std::uint64_t rawSince_ = 0, edgeAt_ = 0;
  std::uint64_t heardAt_ = 0;
  bool heard_ = false;
  std::uint64_t heardOpenAt_ = 0;  // the last sample the squelch was open
  std::uint64_t clearAt_ = 0;      // the last sample the squelch's own test passed in full
  std::vector<Edge> edges_;
  bool keepMoments_ = false;
  std::vector<Moment> moments_;
};

}  // namespace velkar::detector
