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

/// Beside a program in its build tree: names the source tree's data/ directory, so that
/// a program run from a clone finds the templates it came with.
inline constexpr const char* kSourceDataMarker = "velkar-source-data";

/// Where templates are looked for, in order: $VELKAR_DATADIR alone when it is set and not
/// empty; else the directory the program was installed with, then, for a program in its
/// build tree, the source tree's data/.
std::vector<std::string> templateDirs();

/// The template directory: the first of templateDirs() that holds the templates, else
/// the first.
std::string dataDir();

/// cwhelp.dat in the current directory when it holds one, else the installed one.
std::string helpFilePath();

struct InitResult {
  bool made = false;
  std::vector<std::string> files;  // the files made, as paths
  std::string message;             // what was made, or why nothing was
};

/// Makes a station in `dir` (created when missing) from the templates of the first of
/// `templates` that holds them all. Refuses, changing nothing, when any of its files
/// exists there already; a file made before a later one fails is removed again. The
/// message names `startCommand` as the way to start the new station.
InitResult initStation(const std::string& dir, const std::vector<std::string>& templates = templateDirs(),
                       const std::string& startCommand = "velkar");
inline InitResult initStation(const std::string& dir, const std::string& templates) {
  return initStation(dir, std::vector<std::string>{templates});
}

}  // namespace velkar::core
