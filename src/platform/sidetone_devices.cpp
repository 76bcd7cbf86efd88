// STUB: replaced by the hardware work (sidetone_wav.cpp, sidetone_pcspeaker.cpp).
#include "platform/sidetone.h"

namespace velkar::platform {
std::unique_ptr<Sidetone> makeWavSidetone(const Clock&, const std::string&) { return std::make_unique<SilentSidetone>(); }
std::unique_ptr<Sidetone> makePcSpeakerSidetone(std::string& error) {
  error = "not supported yet";
  return nullptr;
}
}  // namespace velkar::platform
