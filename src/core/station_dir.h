// The station directory and the installed templates it is made from: cw.dat and log.dat
// of a new station, and the help file, which a station reads from the templates when it
// has none of its own.
#pragma once
#include <string>
#include <vector>

namespace velkar::core {

/// The files a new station gets; the help file is not among them (see helpFilePath).
inline constexpr const char* kStationTemplates[] = {"cw.dat", "log.dat"};
inline constexpr const char* kHelpFileName = "cwhelp.dat";
/// Names a template directory other than the installed one (used by the tests and by
/// running from the source tree).
inline constexpr const char* kDataDirVariable = "VELKAR_DATADIR";

/// The template directory: $VELKAR_DATADIR when set and not empty, else the one the
/// program was installed with.
std::string dataDir();

/// cwhelp.dat in the current directory when it holds one, else the installed one.
std::string helpFilePath();

struct InitResult {
  bool made = false;
  std::vector<std::string> files;  // the files made, as paths
  std::string message;             // what was made, or why nothing was
};

/// Makes a station in `dir` (created when missing) from the templates in `templates`.
/// Refuses, changing nothing, when any of its files exists there already; a file made
/// before a later one fails is removed again.
InitResult initStation(const std::string& dir, const std::string& templates = dataDir());

}  // namespace velkar::core
