// Making a station from the templates: what is made, what stops it, and that a refusal
// or a failure leaves the directory as it was.
#include "core/station_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/file_io.h"
#include "support/faulty_file_io.h"
#include "support/station_fixture.h"

namespace velkar::core {
namespace {

using testing::readFile;
using testing::writeFile;

class InitStation : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory("templates");
    writeFile("templates/cw.dat", testing::kDefaultConfig);
    writeFile("templates/log.dat", "");
    writeFile("templates/cwhelp.dat", "Speed\r\nEND\r\n");
  }
  // A fixture member is constructed before SetUp runs and destroyed after the test body, so the
  // relative paths in SetUp and in the tests are used while it is alive.
  testing::TempStationDir dir;
};

TEST_F(InitStation, MakesTheStationFilesInANewOrEmptyDirectory) {
  struct Case {
    const char* dir;
    bool exists;
    // The start of the message rather than all of it: a find result of 0 accepts any text after
    // this, so the second row can leave out the start command.
    const char* says;
  };
  const Case cases[] = {
      {"empty", true, "made a new station: empty/cw.dat empty/log.dat; start it with: velkar --dir empty"},
      {"new/and/deeper", false, "made a new station: new/and/deeper/cw.dat new/and/deeper/log.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    if (c.exists) std::filesystem::create_directory(c.dir);
    const InitResult r = initStation(c.dir, "templates");
    EXPECT_TRUE(r.made);
    EXPECT_EQ(0u, r.message.find(c.says)) << r.message;
    const std::string d = c.dir;
    EXPECT_EQ(testing::kDefaultConfig, readFile(d + "/cw.dat"));
    EXPECT_TRUE(std::filesystem::is_regular_file(d + "/log.dat"));
    EXPECT_EQ(0u, std::filesystem::file_size(d + "/log.dat"));
    // The help file stays with the templates, so an update of them reaches every station.
    EXPECT_FALSE(std::filesystem::exists(d + "/cwhelp.dat"));
  }
  // For the current directory the start command carries no --dir, while the file names still get
  // the ./ in front.
  EXPECT_EQ("made a new station: ./cw.dat ./log.dat; start it with: velkar", initStation(".", "templates").message);
}

TEST_F(InitStation, RefusesWhenAStationFileIsThereAndChangesNothing) {
  struct Case {
    const char* name;
    const char* cw;
    const char* log;
    // Makes log.dat a link to "nowhere", which is never created. An existence check that follows
    // links reports such a name as free, so it has to count as taken by the link itself.
    bool danglingLog;
    const char* says;
  };
  const Case cases[] = {
      {"cw.dat there", "888\r\n", nullptr, false, "st already holds cw.dat; nothing was changed"},
      {"log.dat there", nullptr, "a log\r\n", false, "st already holds log.dat; nothing was changed"},
      {"both there", "888\r\n", "a log\r\n", false, "st already holds cw.dat and log.dat; nothing was changed"},
      {"a dangling link as log.dat", nullptr, nullptr, true, "st already holds log.dat; nothing was changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("st");
    std::filesystem::create_directory("st");
    writeFile("st/other.txt", "kept");
    if (c.cw) writeFile("st/cw.dat", c.cw);
    if (c.log) writeFile("st/log.dat", c.log);
    if (c.danglingLog) std::filesystem::create_symlink("nowhere", "st/log.dat");
    const InitResult r = initStation("st", "templates");
    EXPECT_FALSE(r.made);
    EXPECT_EQ(c.says, r.message);
    // Checked in both directions: a cw.dat that was there stays, and a refusal over log.dat alone
    // must not add a cw.dat beside it.
    EXPECT_EQ(c.cw != nullptr, std::filesystem::exists("st/cw.dat"));
    if (c.cw) {
      EXPECT_EQ(c.cw, readFile("st/cw.dat"));
    }
    if (c.log) {
      EXPECT_EQ(c.log, readFile("st/log.dat"));
    }
    EXPECT_EQ(c.danglingLog, std::filesystem::is_symlink("st/log.dat"));
    // Opening the dangling link for writing would create its target, so a file here would show
    // that the refusal came too late.
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
    EXPECT_EQ("kept", readFile("st/other.txt"));
  }
}

TEST_F(InitStation, KilledAnywhereItLeavesAWholeStationOrNoneAndRunsAgain) {
  // Stopped before each file call it makes, and after each byte it writes, in a new and
  // in an existing directory: the station reads cw.dat first, so "none" is no cw.dat;
  // where there is a cw.dat the station is whole. A second --init then makes it whole.
  for (const bool existing : {false, true}) {
    for (const bool byBytes : {false, true}) {
      int kills = 0;
      // No end condition: the first run that is not killed ends the loop. Calls count from 1,
      // while a byte limit of 0 stops the run before its first byte is written.
      for (int at = byBytes ? 0 : 1;; ++at) {
        SCOPED_TRACE(std::string(existing ? "existing" : "new") + (byBytes ? ", after byte " : ", before call ") +
                     std::to_string(at));
        std::filesystem::remove_all("st");
        // The scratch directory lies beside st, not in it, so removing st does not clear it; both
        // go, to give each round the same start.
        std::filesystem::remove_all(".st.velkar-init");
        if (existing) std::filesystem::create_directory("st");
        testing::FaultyFileIo io;
        if (byBytes) io.killAfterBytes = at;
        else io.killAtCall = at;
        bool killed = false;
        {
          // The block ends the seam before the checks and before the second initStation, which
          // must run without the kill.
          ScopedFileIo seam(io);
          try {
            initStation("st", "templates");
          } catch (const testing::FaultyFileIo::Killed&) {
            killed = true;
          }
        }
        if (std::filesystem::exists("st/cw.dat")) {
          EXPECT_EQ(testing::kDefaultConfig, readFile("st/cw.dat"));
          EXPECT_EQ("", readFile("st/log.dat"));
          EXPECT_TRUE(std::filesystem::exists("st/log.dat"));
        }
        // Not killed means that the limit lies past the last call or byte, so every earlier
        // stopping point has been tried.
        if (!killed) break;
        ++kills;
        const InitResult again = initStation("st", "templates");
        // A kill can come when both files are already in place, and then the second run rightly
        // refuses. Only the message naming both files is accepted, so a run stopped with log.dat
        // alone in place must not block the next one.
        if (!again.made) {
          EXPECT_EQ("st already holds cw.dat and log.dat; nothing was changed", again.message);
        }
        EXPECT_EQ(testing::kDefaultConfig, readFile("st/cw.dat"));
        EXPECT_TRUE(std::filesystem::is_regular_file("st/log.dat"));
        EXPECT_EQ("", readFile("st/log.dat"));
        EXPECT_FALSE(std::filesystem::exists(".st.velkar-init"));
        // Bounds the open loop: if the runs went on being killed, the test would fail here instead
        // of running for ever.
        ASSERT_LT(at, 1000);
      }
      // Without this the test would pass with nothing tested if initStation wrote past the seam:
      // the first run would simply finish and break out.
      EXPECT_GT(kills, 2) << "its writes go through the file seam";
    }
  }
}

TEST_F(InitStation, AMissingTemplateMakesNothing) {
  // cw.dat is still readable among the templates, so a station made file by file could leave a
  // cw.dat before the missing log.dat is noticed.
  std::filesystem::remove("templates/log.dat");
  const InitResult r = initStation("st", "templates");
  EXPECT_FALSE(r.made);
  EXPECT_EQ("cannot read the template templates/log.dat (VELKAR_DATADIR names another template directory)", r.message);
  EXPECT_FALSE(std::filesystem::exists("st/cw.dat"));
}

TEST_F(InitStation, TheTemplateDirectoryAndTheHelpFileFollowTheEnvironment) {
  ::setenv(kDataDirVariable, "templates", 1);
  EXPECT_EQ("templates", dataDir());
  EXPECT_EQ("templates/cwhelp.dat", helpFilePath());
  // With no template directory given, initStation finds the templates through the variable set
  // above.
  EXPECT_TRUE(initStation("st").made);
  // A help file in the current directory goes before the one with the templates.
  writeFile("cwhelp.dat", "");
  EXPECT_EQ("cwhelp.dat", helpFilePath());
  // Without it: the installed directory, then (the tests run in the build tree) the
  // source tree's data/, which the build names beside its programs.
  ::setenv(kDataDirVariable, "", 1);
  const std::vector<std::string> dirs{VELKAR_INSTALLED_DATADIR, VELKAR_SOURCE_DIR "/data"};
  EXPECT_EQ(dirs, templateDirs());
  // The answer depends on the machine: where an installed cw.dat exists the first directory is
  // expected, otherwise the source tree's.
  EXPECT_EQ(std::filesystem::exists(VELKAR_INSTALLED_DATADIR "/cw.dat") ? dirs[0] : dirs[1], dataDir());
}

TEST_F(InitStation, TakesTheFirstTemplateDirectoryThatHoldsThemAndNamesEveryOneItTried) {
  std::filesystem::create_directories("half");
  writeFile("half/cw.dat", "half\r\n");  // no log.dat: passed over whole
  struct Case {
    std::vector<std::string> dirs;
    bool made;
    const char* says;
  };
  // The rows cover a match after two misses, a match at once, and no match with two and with three
  // directories, where the wording changes from "in a and in b" to "in a, in b and in c".
  const Case cases[] = {
      {{"nowhere", "half", "templates"}, true, "made a new station: st/cw.dat st/log.dat; start it with: build/velkar"},
      {{"templates", "nowhere"}, true, "made a new station"},
      {{"nowhere", "half"},
       false,
       "found no templates: looked for cw.dat and log.dat in nowhere and in half (VELKAR_DATADIR names another "
       "template directory)"},
      {{"a", "b", "c"}, false, "found no templates: looked for cw.dat and log.dat in a, in b and in c ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dirs.front());
    std::filesystem::remove_all("st");
    // The third argument is the program name that the message shows in its start command, here
    // build/velkar.
    const InitResult r = initStation("st", c.dirs, "build/velkar");
    EXPECT_EQ(c.made, r.made);
    EXPECT_EQ(0u, r.message.find(c.says)) << r.message;
    if (c.made) {
      // The default text and not "half" proves that cw.dat was not taken from the incomplete
      // directory and joined with a log.dat from a later one.
      EXPECT_EQ(testing::kDefaultConfig, readFile("st/cw.dat"));
    }
  }
}

}  // namespace
}  // namespace velkar::core
