// The audio key line: an audio input and a tone detector behind one question, "is the key
// down now?", asked once per receive pass. A question 100 ms or more after the last one
// starts a new receive: the input starts afresh and the detector with it.
#pragma once
#include <memory>
#include <string>

#include "detector/tone_detector.h"
#include "platform/audio_input.h"

namespace velkar::detector {

class AudioKeyLine {
 public:
  /// `pitchHz` is where the filter sits (0 = the station's pitch, given with each
  /// question); `autoPitch` searches instead.
  AudioKeyLine(platform::AudioInput& input, double pitchHz, bool autoPitch);

  /// Takes the audio due by `now`, with the receiver's dot estimate [s] and the station's
  /// pitch [Hz], and answers.
  bool level(platform::Nanos now, double dotSeconds, double stationHz);
  /// What the detector is locked to, as the station shows it: "700 Hz  SNR 12 dB"
  /// ("" while the search has found nothing yet).
  std::string status() const;
  const ToneDetector& detector() const { return *detector_; }

 private:
  platform::AudioInput& input_;
  DetectorSettings settings_;
  double pitchHz_;
  std::unique_ptr<ToneDetector> detector_;
  platform::Nanos lastAsked_{-1};
};

}  // namespace velkar::detector
