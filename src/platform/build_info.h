// What a program says about itself with --version: name, version and licence, and for the
// station the backends this build has.
#pragma once
#include <string>

namespace velkar::platform {

/// The licence notice, one line.
extern const char* const kLicenceNotice;

/// The sidetones and ports this build can drive, one line ("backends: ...").
std::string backendsLine();

/// "<program> <version>", then `details` (whole lines), then the licence notice.
std::string versionText(const std::string& program, const std::string& details = "");

}  // namespace velkar::platform
