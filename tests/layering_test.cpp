// The folders of src/ form layers, and every include between folders runs downwards:
// platform <- core <- detector <- (morse, logbook) <- (receive, adif, keyer) <- screen <-
// settings <- station <- main.cpp and tools. Folders on one layer do not include each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace velkar {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> kLayer = {
    {"platform", 0}, {"core", 1},   {"detector", 2}, {"morse", 3},   {"logbook", 3}, {"receive", 4}, {"adif", 4},
    {"keyer", 4},    {"screen", 5}, {"settings", 6}, {"station", 7}, {"tools", 8},   {"", 8},  // "" is main.cpp
};

/// The folder of a path below src/ ("" for a file directly in src/).
std::string folderOf(const fs::path& relative) {
  return relative.has_parent_path() ? relative.begin()->string() : std::string();
}

/// Every include that does not run downwards, one "file: #include ..." line each.
std::string wrongIncludes(const fs::path& src) {
  const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/[^"]+")");
  std::string wrong;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), src);
    const std::string from = folderOf(relative);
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
      const std::string to = m[1];
      if (to == from) continue;
      const auto toLayer = kLayer.find(to);
      if (toLayer != kLayer.end() && toLayer->second < fromLayer->second) continue;
      wrong += relative.string() + ":" + std::to_string(number) + ": " + line + "\n";
    }
  }
  return wrong;
}

TEST(Layering, EveryIncludeBetweenFoldersRunsDownwards) {
  const fs::path src = fs::path(VELKAR_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(src));
  EXPECT_EQ("", wrongIncludes(src));
}

TEST(Layering, AnUpwardOrSidewaysIncludeIsListed) {
  // A small tree with one include of each kind: the check must name the two wrong ones.
  const fs::path root = fs::temp_directory_path() / ("velkar-layering-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* dir : {"core", "morse", "logbook", "platform"}) fs::create_directories(root / dir);
  std::ofstream(root / "core" / "a.h") << "#include \"platform/clock.h\"\n#include \"morse/timing.h\"\n";
  std::ofstream(root / "morse" / "b.cpp") << "#include \"morse/b.h\"\n  #include \"logbook/log_file.h\"\n";
  const std::string wrong = wrongIncludes(root);
  fs::remove_all(root);
  EXPECT_NE(std::string::npos, wrong.find("core/a.h:2: #include \"morse/timing.h\"\n")) << wrong;
  EXPECT_NE(std::string::npos, wrong.find("morse/b.cpp:2:   #include \"logbook/log_file.h\"\n")) << wrong;
  EXPECT_EQ(std::string::npos, wrong.find("platform/clock.h")) << wrong;
  EXPECT_EQ(std::string::npos, wrong.find("morse/b.h")) << wrong;
}

}  // namespace
}  // namespace velkar
