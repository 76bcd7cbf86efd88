// The sidetone as samples: a sine at the pitch whose level rises and falls along a
// raised cosine over 5 ms, so keying makes no clicks, and a beep of its own mixed over
// it. Shared by the sound card and the WAV recorder; one thread drives it at a time.
#pragma once
#include <cstddef>
#include <vector>

namespace velkar::platform {

class ToneGenerator {
 public:
  static constexpr double kRampSeconds = 0.005;
  static constexpr int kBeepHz = 1000;
  static constexpr double kBeepSeconds = 0.1;
  /// The silence between two beeps asked for together, so they are heard as two.
  static constexpr double kBeepGapSeconds = 0.12;
  static constexpr double kTicksPerSecond = 18.2;

  /// A generator producing `sampleRate` samples per second; each voice peaks at `amplitude`.
  explicit ToneGenerator(int sampleRate, float amplitude = 0.45f);

  /// Keys the sidetone at `hz` for at most `ticks` clock ticks; ticks 0 (or hz 0) lets it fall.
  /// A new pitch while it sounds takes effect at once, with no break in the wave.
  void tone(int hz, int ticks);
  /// Sounds the beep (kBeepHz for kBeepSeconds) over whatever else sounds; a beep asked
  /// for while one sounds follows it after kBeepGapSeconds of silence.
  void beep();
  /// Lets every voice fall to silence.
  void silence();
  /// Writes the next `frames` samples, each in [-1, 1].
  void render(float* out, std::size_t frames);
  /// True while anything can still be heard (keyed, or not yet fallen to silence).
  bool sounding() const;
  int sampleRate() const { return rate_; }

 private:
  struct Voice {
    double phase = 0;  // [cycles], 0 to 1
    double step = 0;   // [cycles per sample]
    int level = 0;     // position on the ramp, 0 silent to rampLength full
    bool keyed = false;
    long remaining = 0;  // [samples] until the voice lets go by itself
  };
  void start(Voice& v, int hz, long samples);
  float next(Voice& v);

  int rate_;
  float amplitude_;
  std::vector<float> ramp_;  // raised-cosine gain at each ramp position, 0 to 1
  Voice tone_, beep_;
  int beepsWaiting_ = 0;  // beeps asked for while another sounded
  long beepGap_ = 0;      // [samples] of silence left before the next of them
};

}  // namespace velkar::platform
