#include "platform/build_info.h"

#include "platform/sidetone.h"

namespace velkar::platform {

const char* const kLicenceNotice =
    "Free software under the GNU General Public License, version 3 or later; no warranty.";

std::string backendsLine() {
  const std::string audio = audioLibrary();
  std::string line = "backends: sidetone ";
  line += audio.empty() ? "(no sound card in this build), " : "sound card (" + audio + "), ";
  line += "PC speaker, WAV file; ports simulated, parallel (ppdev), serial (DTR/RTS)";
  return line;
}

std::string versionText(const std::string& program, bool withBackends) {
  std::string text = program + " " + VELKAR_VERSION + "\n";
  if (withBackends) text += backendsLine() + "\n";
  return text + kLicenceNotice + "\n";
}

}  // namespace velkar::platform
