// Receive from audio: a receiver for signals on the air. It is fed blocks of samples and
// keeps the text they decode to; the text may change in its last seconds, when the
// receiver has learnt the sender's speed or found the tone anew and decodes that stretch
// again. The sender's timing is measured from the marks and spaces themselves (dots and
// dashes, and three kinds of space, by clustering their lengths); a speed the operator
// expects only decides where that search starts and how soon it may settle.
// Times are seconds from the first sample fed.
#pragma once
#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "detector/cw_front.h"
#include "detector/sequence_detector.h"

namespace velkar::receive {

/// The sender's timing, from the lengths of recent marks and spaces.
class TimingModel {
 public:
  TimingModel() = default;
  /// A starting hypothesis of standard timing at this unit [s]: it names marks of one kind
  /// and sets the thresholds until the marks and spaces themselves tell dots from dashes.
  explicit TimingModel(double unitSeconds);
  /// The unit the operator expects [s]: while the marks agree with it, spaces are judged
  /// against it as well as against the dots.
  void expect(double unitSeconds) { expected_ = unitSeconds; }
  void addMark(double seconds);
  void addSpace(double seconds);
  /// Whether enough has been seen to tell dots from dashes.
  bool ready() const { return ready_; }
  double ditSeconds() const { return dit_; }
  double dahSeconds() const { return dah_; }
  /// The shortest element, mark or space inside a character: what a window must resolve
  /// (a heavy sender's spaces are shorter than its dots). Before those spaces are measured,
  /// no longer than the unit the marks tell: a window made for a heavy sender's long dots
  /// would run the elements of a character together and never measure them.
  double shortestSeconds() const { return std::min(dit_, elements_ >= 3 ? element_ : unit_); }
  /// The sender's unit (a dot at standard weighting) [s].
  double unitSeconds() const { return unit_; }
  double wpm() const { return 1.2 / unit_; }
  /// The lengths the sender keys, for a detector that decides over them.
  detector::KeyTiming keyTiming() const { return {dit_, dah_, unit_}; }
  /// A mark longer than this is a dash.
  double dashThreshold() const { return dash_; }
  /// A space longer than this ends a character, and longer than the next a word.
  double letterThreshold() const { return letter_; }
  double wordThreshold() const { return word_; }
  /// Whether the measurement holds together: spaces inside characters seen, about as long
  /// as the dots (a detector whose window runs the elements of a character together sees none).
  bool consistent() const;

 private:
  void update();
  std::deque<double> marks_, spaces_;
  bool ready_ = false;
  bool assumed_ = false;  // dit_ and dah_ come from a starting hypothesis
  double dit_ = 0.06, dah_ = 0.18, unit_ = 0.06;
  double dash_ = 0.104, letter_ = 0.104, word_ = 0.28;
  double element_ = 0.06;
  std::size_t elements_ = 0;
  double expected_ = 0;  // [s] 0 = none
};

/// A character (or a word space) decided, with the times of its first and last mark.
struct Printed {
  char c;
  double start, end;  // [s]
};

/// Edges to characters with a timing model: a character ends at a space longer than the
/// letter threshold, a word at one longer than the word threshold.
class Assembler {
 public:
  /// One edge; with `learn` its mark or space is measured into `model` first.
  void edge(const detector::Edge& e, TimingModel& model, bool learn);
  /// The level has been decided up to `now` [s]: a space that has grown long enough ends
  /// the character (or the word).
  void advance(double now, const TimingModel& model);
  std::vector<Printed> take();
  double lastEdgeSeconds() const { return lastEdge_; }

 private:
  void finish();
  std::string pattern_;
  double charStart_ = 0, lastRise_ = 0, lastFall_ = -1, lastEdge_ = -1;
  bool down_ = false, spaced_ = true;
  std::vector<Printed> out_;
};

struct AudioReceiverSettings {
  int sampleRate = 8000;  // [samples per second] of what is fed
  double pitchHz = 0;     // [Hz] the tone to decode, searched within 50 Hz; 0 = find the strongest
  /// [WPM] the speed the operator expects (the station's Speed): where acquisition starts,
  /// overridden by what the signal itself shows; 0 = none.
  double wpm = 0;
};

class AudioReceiver {
 public:
  explicit AudioReceiver(const AudioReceiverSettings& settings);
  ~AudioReceiver();

  /// Processes `count` samples in [-1, 1].
  void feed(const float* samples, std::size_t count);
  /// Everything decoded so far, word spaces as blanks; its end may be rewritten by later feeds.
  const std::string& text() const { return text_; }
  int sampleRate() const { return static_cast<int>(rate_); }
  /// Seconds of audio fed so far.
  double fedSeconds() const { return static_cast<double>(fed_) / rate_; }

  /// Whether a signal has been heard in the last two seconds.
  bool hearing() const;
  double pitchHz() const { return search_.pitchHz(); }
  double snrDb() const;
  double wpm() const { return model_.wpm(); }
  /// Row 20's figures: "700 Hz  SNR 12 dB  24 WPM", "" while nothing is heard.
  std::string status() const;

 private:
  void afterBlock();
  void remix();  // the kept audio mixed down afresh at the pitch
  /// The kept baseband judged afresh for this dot, the text replaced from the start of
  /// the current over (or of all that is kept).
  void redetect(double dotSeconds, bool allKept = false);
  void retime();              // the kept edges assembled afresh with the model
  double cutSeconds() const;  // where a decoding afresh takes over
  double keptCut() const;     // the same, for everything kept
  void replaceFrom(double cut, const std::vector<detector::Edge>& edges);
  void rebuildText();

  double rate_;
  std::uint64_t fed_ = 0;
  detector::WorkingRate work_;
  detector::PitchSearch search_;
  detector::Baseband base_;
  std::unique_ptr<detector::SequenceDetector> detector_;
  std::uint64_t detectorStart_ = 0;  // the baseband sample the detector began at
  int pitchDecisions_ = 0;

  // What is kept for decoding again: working audio, baseband and edges.
  std::deque<float> audio_;                   // 0 = silence
  std::uint64_t audioStart_ = 0;              // working sample index of audio_.front()
  std::uint64_t working_ = 0;                 // working samples made
  std::deque<std::complex<float>> baseband_;  // 0 = silence
  std::uint64_t basebandStart_ = 0;
  std::uint64_t basebandCount_ = 0;
  std::deque<detector::Edge> edges_;

  // Detectors for a range of dots side by side, each with its own timing: the one whose
  // measured dots fit its window and whose marks stand highest above the noise tells the
  // sender's speed, whatever the window of the detector that decodes.
  struct Candidate {
    std::unique_ptr<detector::EdgeDetector> detector;
    TimingModel model;
    Assembler measure;
  };
  void startCandidates();
  const Candidate* bestCandidate(bool patient) const;
  bool agreesWithExpected(double unitSeconds) const;
  TimingModel startingModel() const;
  double firstDot() const;  // [s] the decoding window before anything is measured
  double windowFor(double ditSeconds) const;
  double dotOf(const TimingModel& model)
      const;                // [s] the element the window is made for  // [s] the decoding window for a measured dot
  double expectedDot_ = 0;  // [s] from the speed expected; 0 = none
  static double scoreOf(const Candidate& c);
  double lockedAt_ = -1;  // [s] the first edge heard
  std::vector<Candidate> candidates_;
  std::uint64_t candidatesStart_ = 0;  // the baseband sample they began at
  double disagreeSince_ = -1;          // [s] when the candidates began to tell another speed

  TimingModel model_;
  Assembler assembler_;
  bool acquired_ = false;
  bool provisional_ = false;                    // acquired on the decoder's own timing, no candidate's yet
  double builtDot_ = 0;                         // the dot the detector was built for
  std::array<double, 3> decodedWith_{1, 1, 1};  // the thresholds the text was assembled with
  std::string frozen_;                          // text that can no longer change
  std::vector<Printed> printed_;
  std::string text_;
};

}  // namespace velkar::receive
