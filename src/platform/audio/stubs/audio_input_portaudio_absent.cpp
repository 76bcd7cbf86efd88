// Built when PortAudio is not available: no sound device can be recorded.
#include "platform/audio/audio_input.h"

namespace velkar::platform {

std::unique_ptr<AudioInput> openAudioCapture(const std::string&, bool, std::string& error) {
  error = "built without PortAudio";
  return nullptr;
}

}  // namespace velkar::platform
