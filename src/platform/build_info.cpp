/*
 * Joins fixed wording with the names from audioLibrary() and rigLibrary(), where an empty name
 * switches the text to say that the backend is absent, and puts VELKAR_VERSION and the licence
 * around a program's details.
 */
#include "platform/build_info.h"

#include "platform/audio/sidetone.h"
#include "platform/ports/rig.h"

namespace velkar::platform {

const char* const kLicenceNotice =
    "Free software under the GNU General Public License, version 3 or later; no warranty.";

std::string backendsLine() {
  const std::string audio = audioLibrary();
  std::string line = "backends: sidetone ";
  line += audio.empty() ? "(no sound card in this build), " : "sound card (" + audio + "), ";
  line += "PC speaker, WAV file; ports simulated, parallel (ppdev), serial (DTR/RTS); receive key line, ";
  line += audio.empty() ? "WAV file" : "sound card, WAV file";
  const std::string rig = rigLibrary();
  line += rig.empty() ? "; no rig control in this build" : "; rig control " + rig;
  return line;
}

// `details` is followed directly by the licence, so it must end in its own newline; backendsLine()
// returns none.
std::string versionText(const std::string& program, const std::string& details) {
  return program + " " + VELKAR_VERSION + "\n" + details + kLicenceNotice + "\n";
}

}  // namespace velkar::platform
