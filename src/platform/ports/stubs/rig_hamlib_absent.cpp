// Built without Hamlib: --rig and --list-rigs say so, and the station runs without a rig.
#include "platform/ports/rig.h"

namespace velkar::platform {

namespace {
constexpr const char* kNoHamlib =
    "this velkar was built without Hamlib (Debian: apt-get install libhamlib-dev, then build again)";
}

std::unique_ptr<RigBackend> makeHamlibRig(const RigAddress&, bool, std::string& error) {
  error = kNoHamlib;
  return nullptr;
}

std::string listRigModels(std::string& error) {
  error = kNoHamlib;
  return "";
}

std::string rigLibrary() { return ""; }

}  // namespace velkar::platform
