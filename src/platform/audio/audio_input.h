// Audio coming in for the receiver: a sound device capturing, or a recording played at its
// own pace. Both hand over mono samples in [-1, 1] as they become due. One backend per
// file: WAV recording, sound card.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "platform/system/clock.h"

namespace velkar::platform {

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  /// [samples per second]
  virtual int sampleRate() const = 0;
  /// Starts afresh at `now`: a recording from its first sample, a device with what it hears next.
  virtual void restart(Nanos now) = 0;
  /// Moves up to `max` samples that are due by `now` into `out`; returns how many.
  virtual std::size_t take(Nanos now, float* out, std::size_t max) = 0;
  /// For messages ("wav:cq.wav", "USB Audio CODEC").
  virtual std::string describe() const = 0;
};

/// A WAV recording played at its own pace: at `now` the samples up to (now - restart)
/// are due; after its end it is silent. Throws std::runtime_error naming what is wrong.
std::unique_ptr<AudioInput> openWavInput(const std::string& path);

/// Capture from a sound device through PortAudio ("" = the default input; a number or a
/// part of the name as --list-audio shows them); nullptr with `error` set when none can
/// be opened. `realtime` asks for real-time scheduling of the capture thread.
std::unique_ptr<AudioInput> openAudioCapture(const std::string& device, bool realtime, std::string& error);

}  // namespace velkar::platform
