// Built when PortAudio is not available: the sound card cannot be used.
#include "platform/audio/sidetone.h"

namespace velkar::platform {

std::unique_ptr<Sidetone> makeAudioSidetone(const std::string&, bool, std::string& error) {
  error = "built without PortAudio";
  return nullptr;
}

std::string audioLibrary() { return ""; }

std::string listAudioDevices() { return "built without PortAudio: no sound devices\n"; }

}  // namespace velkar::platform
