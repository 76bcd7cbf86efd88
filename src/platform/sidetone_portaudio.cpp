// STUB: replaced by the hardware work.
#include "platform/sidetone.h"

namespace velkar::platform {
std::unique_ptr<Sidetone> makeAudioSidetone(const std::string&, std::string& error) {
  error = "not supported yet";
  return nullptr;
}
std::string listAudioDevices() { return ""; }
}  // namespace velkar::platform
