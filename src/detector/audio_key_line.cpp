// The audio key line: takes what the input has ready and feeds it to the detector.
#include "detector/audio_key_line.h"

#include <cmath>
#include <cstdio>

namespace velkar::detector {

AudioKeyLine::AudioKeyLine(platform::AudioInput& input, double pitchHz, bool autoPitch)
    : input_(input), pitchHz_(pitchHz) {
  settings_.sampleRate = input.sampleRate();
  settings_.pitchHz = pitchHz > 0 ? pitchHz : 800;
  settings_.autoPitch = autoPitch;
  detector_ = std::make_unique<ToneDetector>(settings_);
}

bool AudioKeyLine::level(platform::Nanos now, double dotSeconds, double stationHz) {
  // A live source tells its rate only when its header comes: the detector follows it.
  const bool rateChanged = input_.sampleRate() != settings_.sampleRate;
  if (rateChanged || lastAsked_.count() < 0 || now - lastAsked_ >= std::chrono::milliseconds(100)) {
    if (!rateChanged) input_.restart(now);
    settings_.sampleRate = input_.sampleRate();
    if (pitchHz_ <= 0) settings_.pitchHz = stationHz;
    detector_ = std::make_unique<ToneDetector>(settings_);
  }
  lastAsked_ = now;
  detector_->setDotSeconds(dotSeconds);
  float block[512];
  for (std::size_t n; (n = input_.take(now, block, std::size(block))) > 0;) detector_->feed(block, n);
  return detector_->keyDown();
}

std::string AudioKeyLine::status() const {
  if (!detector_->locked()) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%ld Hz  SNR %ld dB", std::lround(detector_->pitchHz()),
                std::lround(detector_->snrDb()));
  return text;
}

}  // namespace velkar::detector
