// The station directory lock: one writer, or any number of readers, at a time; a refusal
// names the process that holds the lock.
#include "core/station_lock.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "core/fault.h"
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

}  // namespace
}  // namespace velkar::core
