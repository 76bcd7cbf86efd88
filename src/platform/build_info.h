// What a program says about itself with --version: name, version, licence and, for the
// station, the backends this build has.
#pragma once
#include <string>

namespace velkar::platform {

/// The licence notice, one line.
extern const char* const kLicenceNotice;

/// The sidetones and ports this build can drive, one line ("backends: ...").
std::string backendsLine();

/// "<program> <version>", then the backends line when asked for, then the licence notice;
/// every line ends in a newline.
std::string versionText(const std::string& program, bool withBackends);

}  // namespace velkar::platform
