// The folders of src/ form layers, and every include between folders runs downwards:
// platform/system <- (platform/ports, platform/audio) <- (platform/terminal, platform) <-
// core <- detector <- (morse, logbook) <- (receive, keygen, adif, keyer) <- screen <-
// settings <- station <- main.cpp and tools. Folders on one layer do not include each
// other. A folder below a listed one (a backend's stubs/) belongs to the nearest listed
// folder above it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace velkar {
namespace {

namespace fs = std::filesystem;

// One line per layer, lowest first.
// clang-format off
const std::map<std::string, int> kLayer = {
    // platform/ root holds what spans its sub-folders: the station's hardware services and
    // the build's list of backends. The signal handlers sit with the terminal, whose waits
    // they wake; their crash release reaches the ports, so the terminal is above them.
    {"platform/system", 0},
    {"platform/ports", 1}, {"platform/audio", 1},
    {"platform/terminal", 2}, {"platform", 2},
    {"core", 3},
    {"detector", 4},
    {"morse", 5}, {"logbook", 5},
    {"receive", 6}, {"keygen", 6}, {"adif", 6}, {"keyer", 6},
    {"screen", 7},
    {"settings", 8},
    {"station", 9},
    {"tools", 10}, {"", 10},  // "" is main.cpp
};
// clang-format on

/// The listed folder that a directory below src/ belongs to ("" for src/ itself), or the
/// directory itself when no listed folder holds it.
std::string folderOf(const fs::path& directory) {
  for (fs::path d = directory; !d.empty(); d = d.parent_path()) {
    if (kLayer.count(d.generic_string())) return d.generic_string();
  }
  return directory.generic_string();
}

/// Every include that does not run downwards, one "file: #include ..." line each.
std::string wrongIncludes(const fs::path& src) {
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)/[^"/]+")");
  std::string wrong;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::string from = folderOf(relative.parent_path());
    const auto fromLayer = kLayer.find(from);
    if (fromLayer == kLayer.end()) {
      wrong += relative.string() + ": folder " + from + " has no layer\n";
      continue;
    }
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string to = folderOf(fs::path(m[1].str()));
      if (to == from) continue;
      const auto toLayer = kLayer.find(to);
      if (toLayer != kLayer.end() && toLayer->second < fromLayer->second) continue;
      wrong += relative.string() + ":" + std::to_string(number) + ": " + line + "\n";
    }
  }
  return wrong;
}

/// The lines of `text` in order, since a directory is walked in no fixed order.
std::string sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const auto& line : lines) sorted += line;
  return sorted;
}

TEST(Layering, EveryIncludeBetweenFoldersRunsDownwards) {
  const fs::path src = fs::path(VELKAR_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src));
  EXPECT_EQ("", wrongIncludes(src));
}

TEST(Layering, AnUpwardOrSidewaysIncludeIsListed) {
  // A small tree with includes of each kind, between top folders and between platform's
  // sub-folders: the check must name the wrong ones and only those.
  const fs::path root = fs::temp_directory_path() / ("velkar-layering-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* dir : {"core", "morse", "logbook", "platform/system", "platform/ports", "platform/audio/stubs"}) {
    fs::create_directories(root / dir);
  }
  std::ofstream(root / "core" / "a.h") << "#include \"platform/system/clock.h\"\n#include \"morse/timing.h\"\n";
  std::ofstream(root / "morse" / "b.cpp") << "#include \"morse/b.h\"\n  #include \"logbook/log_file.h\"\n";
  std::ofstream(root / "platform" / "system" / "c.cpp") << "#include \"platform/terminal/console.h\"\n";
  std::ofstream(root / "platform" / "ports" / "d.cpp")
      << "#include \"platform/audio/sidetone.h\"\n#include \"platform/system/trace.h\"\n";
  std::ofstream(root / "platform" / "audio" / "stubs" / "e.cpp")
      << "#include \"platform/audio/sidetone.h\"\n#include \"platform/ports/rig.h\"\n";
  const std::string wrong = wrongIncludes(root);
  fs::remove_all(root);
  EXPECT_EQ(
      "core/a.h:2: #include \"morse/timing.h\"\n"
      "morse/b.cpp:2:   #include \"logbook/log_file.h\"\n"
      "platform/audio/stubs/e.cpp:2: #include \"platform/ports/rig.h\"\n"
      "platform/ports/d.cpp:1: #include \"platform/audio/sidetone.h\"\n"
      "platform/system/c.cpp:1: #include \"platform/terminal/console.h\"\n",
      sortedLines(wrong));
}

}  // namespace
}  // namespace velkar
