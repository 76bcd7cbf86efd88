// The station directory lock: one writer, or any number of readers, at a time; a refusal
// names the process that holds the lock.
#include "core/station_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/fault.h"
#include "core/text_file.h"
#include "support/station_fixture.h"

namespace velkar::core {
namespace {

using Kind = StationLock::Kind;

std::string programOfThisProcess() {
  std::string name = testing::readFile("/proc/self/comm");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::string refusal(Kind kind) {
  try {
    StationLock second(".", kind, "velkar-log");
  } catch (const Fault& f) {
    return f.what();
  }
  return "taken";
}

TEST(StationLock, OneWriterOrManyReaders) {
  testing::TempStationDir dir;
  // flock locks belong to the open file, so two locks in one process meet as two
  // programs would; the holder named is this process.
  const std::string held = "Station in use: velkar.lock: held by " + programOfThisProcess() + " (process " +
                           std::to_string(::getpid()) + ")";
  {
    StationLock station(".", Kind::Exclusive, "velkar");
    EXPECT_EQ(std::to_string(::getpid()) + " velkar\n", testing::readFile("velkar.lock"));
    EXPECT_EQ(held, refusal(Kind::Exclusive));
    EXPECT_EQ(held, refusal(Kind::Shared));
  }
  {
    StationLock reader(".", Kind::Shared, "velkar-log");
    EXPECT_EQ("taken", refusal(Kind::Shared));
    EXPECT_EQ(held, refusal(Kind::Exclusive));
  }
  EXPECT_EQ("taken", refusal(Kind::Exclusive));  // released with its holder
}

TEST(StationLock, TheLockFileFollowsTheDirectorysGroup) {
  // A station shared by a group: the lock file is the directory's group's and
  // group-writable, so a second operator of the group can take it; a private station
  // keeps it to its owner.
  if (::geteuid() != 0) GTEST_SKIP() << "changing groups needs root";
  testing::TempStationDir dir;
  const gid_t group = 100;
  struct Case {
    const char* name;
    mode_t dirMode;
    mode_t want;
  };
  const Case cases[] = {{"group-writable", 02770, 0664}, {"private", 0700, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink("velkar.lock");
    ASSERT_EQ(0, ::chown(".", static_cast<uid_t>(-1), group));
    ASSERT_EQ(0, ::chmod(".", c.dirMode));
    const mode_t mask = ::umask(022);
    { StationLock station(".", Kind::Exclusive, "velkar"); }
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(0, ::stat("velkar.lock", &st));
    EXPECT_EQ(c.want, st.st_mode & 07777);
    EXPECT_EQ(group, st.st_gid);
  }
  ASSERT_EQ(0, ::chmod(".", 0755));
}

TEST(StationLock, TheLogFileItselfIsLocked) {
  // Two station directories sharing one log by a link, or a station whose velkar.lock
  // was deleted: the second writer is refused on the log. The lock follows a log that
  // the holder replaces (a QSL rewrite) or that is replaced from outside (sed -i).
  testing::TempStationDir dir;
  std::filesystem::create_directory("a");
  std::filesystem::create_directory("b");
  testing::writeFile("a/log.dat", "");
  std::filesystem::create_symlink("../a/log.dat", "b/log.dat");
  const std::string holder = "held by " + programOfThisProcess() + " (process " + std::to_string(::getpid()) + ")";
  const auto second = [](const std::string& where, Kind kind) {
    try {
      StationLock lock(where, kind, "velkar");
    } catch (const Fault& f) {
      return std::string(f.what());
    }
    return std::string("taken");
  };
  StationLock station("a", Kind::Exclusive, "velkar");
  EXPECT_EQ("Station in use: b/log.dat: " + holder, second("b", Kind::Exclusive));
  EXPECT_EQ("Station in use: b/log.dat: " + holder, second("b", Kind::Shared));
  ASSERT_EQ(0, ::unlink("a/velkar.lock"));
  EXPECT_EQ("Station in use: a/log.dat: " + holder, second("a", Kind::Exclusive));

  replaceFile("a/log.dat", [](TextFileWriter& out) { out.writeLine("rewritten"); });
  EXPECT_EQ("Station in use: b/log.dat: " + holder, second("b", Kind::Exclusive));

  testing::writeFile("a/log.dat.sed", "edited\r\n");
  ASSERT_EQ(0, std::rename("a/log.dat.sed", "a/log.dat"));
  EXPECT_EQ("taken", second("b", Kind::Exclusive));  // the lock is on the file that left
  StationLock::followLog();                          // what the station does before it writes
  EXPECT_EQ("Station in use: b/log.dat: " + holder, second("b", Kind::Exclusive));
}

}  // namespace
}  // namespace velkar::core
