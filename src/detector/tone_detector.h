// The CW tone detector: turns receiver audio into a key-line level. It is fed blocks of
// samples and asked for the level; its only outside input is the dot length the receiver
// currently estimates, which sets its time constants. Times are seconds from the first
// sample fed; levels are linear (power or amplitude, as named), SNR in dB.
//
//   audio -> narrow filter at the pitch (mixer, decimation, window of about a dot)
//         -> envelope -> noise floor and mark level (the automatic gain)
//         -> decision with hysteresis -> hold (spikes shorter than a part of a dot are dropped)
//   pitch: fixed near the given one, or found between 300 and 1200 Hz; followed slowly.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace velkar::detector {

struct DetectorSettings {
  int sampleRate = 8000;   // [samples per second] of what is fed
  double pitchHz = 700;    // [Hz] where the filter starts
  bool autoPitch = false;  // find the strongest steady tone between kSearchLowHz and kSearchHighHz
};

inline constexpr double kSearchLowHz = 300;
inline constexpr double kSearchHighHz = 1200;

class ToneDetector {
 public:
  explicit ToneDetector(const DetectorSettings& settings);

  /// The receiver's current dot estimate [s]; held within 15 ms to 400 ms.
  void setDotSeconds(double seconds);
  /// Processes `count` samples in [-1, 1].
  void feed(const float* samples, std::size_t count);

  /// The decided level after the last sample fed.
  bool keyDown() const { return down_; }
  /// The decided level at `seconds` from the first sample (the latest decision at or
  /// before it); idle before any; the last one for times past what was fed.
  bool levelAt(double seconds) const;
  /// Seconds of audio fed so far.
  double fedSeconds() const { return static_cast<double>(fed_) / rate_; }

  /// The tone the filter sits on [Hz].
  double pitchHz() const { return pitch_; }
  /// False while the automatic search has not yet found a tone.
  bool locked() const { return locked_; }
  /// The tone's power over the noise, stated for a 2500 Hz bandwidth [dB].
  double snrDb() const;

 private:
  void processWorking(double x);  // one sample at the working rate
  void processBaseband(std::complex<double> z);
  void searchBlock();  // one block of the pitch search done
  void retune(double hz);
  void setTiming();  // window and hold from the dot
  void decide(double power);

  // Input and working rate.
  double rate_;
  int preFactor_;  // input samples per working sample
  double workRate_;
  double preSum_ = 0;
  int prePhase_ = 0;
  std::uint64_t fed_ = 0;

  // Mixer and decimation to baseband.
  double pitch_;
  bool autoPitch_;
  bool locked_;
  bool started_;  // decisions are given out (after the search's first space)
  std::complex<double> osc_{1, 0}, oscStep_{1, 0};
  int oscCount_ = 0;
  int decim_;  // working samples per baseband sample
  double baseRate_;
  std::complex<double> cic1_{}, cic2_{};
  int cicPhase_ = 0;
  std::uint64_t baseCount_ = 0;  // baseband samples made

  // The window matched to the dot.
  double dot_ = 0.06;        // [s] the receiver's
  double ownDot_ = 0.06;     // [s] from the elements decided here
  double timingDot_ = 0.06;  // [s] what the window and the hold follow
  std::uint64_t hold_ = 0;   // [baseband samples]
  std::vector<std::complex<double>> ring_;
  std::size_t ringHead_ = 0;
  std::size_t window_ = 1;  // [baseband samples]
  std::complex<double> windowSum_{};
  std::vector<double> powers_;  // the window's power, latest last, to judge one window late
  std::size_t powerHead_ = 0;
  std::size_t sinceResum_ = 0;

  // Levels and the decision.
  double noise_ = 0;  // mean window power with no signal
  double mark_ = 0;   // window power of a mark
  std::uint64_t noiseSamples_ = 0;
  bool raw_ = false;  // the comparator, before the hold
  bool down_ = false;
  std::uint64_t rawSince_ = 0;                 // baseband sample at which raw last changed
  std::uint64_t edgeAt_ = 0;                   // baseband sample of the last decided edge
  std::deque<std::pair<double, bool>> edges_;  // decided edges: [s], level

  // Pitch search: Hann-windowed single-bin transforms over blocks.
  struct Bin {
    double hz;
    double coeff;
    double s1 = 0, s2 = 0;
    double average = 0;  // smoothed block power
  };
  std::vector<Bin> bins_;
  std::vector<double> hann_;
  std::size_t blockPos_ = 0;
  int blocks_ = 0;
  int awayBlocks_ = 0;
  double candidateHz_ = 0;  // where the search last saw a tone before locking
  int candidateBlocks_ = 0;
};

}  // namespace velkar::detector
