// What a crash releases, through the same call its handler makes; and what a stop
// (Ctrl+Z) and a continue do at the next event check.
#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ports/port_bus.h"
#include "platform/terminal/keys.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

/// A port that remembers its data register and whether it was released.
class WatchedPort final : public PortBackend {
 public:
  explicit WatchedPort(int& released) : released_(released) {}
  void write(int offset, std::uint8_t value) override {
    if (offset == 0) data = value;
  }
  std::uint8_t read(int) override { return data; }
  void release() override {
    data = 0;
    ++released_;
  }
  std::string describe() const override { return "watched"; }
  std::uint8_t data = 0;

 private:
  int& released_;
};

TEST(CrashRelease, ReleasesWhatWasWrittenAndEndsTheTrace) {
  // 378 keyed, 278 never written: only 378 is released and traced, and a second crash
  // path (the terminal's) finds it still marked, so it is released again, never skipped.
  int released378 = 0, released278 = 0;
  PortBus ports;
  ports.bind(0x378, std::make_unique<WatchedPort>(released378));
  ports.bind(0x278, std::make_unique<WatchedPort>(released278));
  ports.write(0x378, 1);
  int pipeFds[2];
  ASSERT_EQ(0, ::pipe(pipeFds));
  armCrashRelease(&ports, pipeFds[1]);
  releaseKeyLinesFromSignal();
  releaseKeyLinesFromSignal();
  armCrashRelease(nullptr, -1);
  releaseKeyLinesFromSignal();  // disarmed: nothing
  ::close(pipeFds[1]);
  char buf[256] = {};
  const ssize_t n = ::read(pipeFds[0], buf, sizeof buf - 1);
  ::close(pipeFds[0]);
  ASSERT_GT(n, 0);
  const std::string text(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(2, released378);
  EXPECT_EQ(0, released278);
  EXPECT_EQ(0, ports.read(0x378));
  // Two lines "<seconds>.<microseconds> out 378 00", the form every trace line has.
  const auto first = text.substr(0, text.find('\n') + 1);
  EXPECT_EQ(2 * first.size(), text.size());
  const auto dot = first.find('.');
  ASSERT_NE(std::string::npos, dot);
  EXPECT_EQ(" out 378 00\n", first.substr(dot + 7));
  EXPECT_EQ(std::string::npos, first.substr(0, dot).find_first_not_of("0123456789"));
  EXPECT_EQ(std::string::npos, first.substr(dot + 1, 6).find_first_not_of("0123456789"));
}

TEST(StopSignal, ReleasesRedrawsAndAbandonsLikeF1) {
  // The event check after SIGTSTP: the stop handler runs (told to stop), the screen is
  // drawn afresh, the F1 trap runs, and the resumption is counted. A continue the
  // program did not ask for does the same without stopping.
  struct Case {
    const char* name;
    std::atomic<bool>* flag;
    bool stops;
  };
  const Case cases[] = {{"a stop", &gStopRequested, true}, {"a continue alone", &gContinued, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestStation t;
    std::vector<bool> calls;
    int traps = 0;
    t.console.onStop([&](bool stop) { calls.push_back(stop); });
    t.console.trapKey([&] { ++traps; });
    t.console.trapOn(true);
    t.console.render();
    const int rendersBefore = t.frontend.renders;
    c.flag->store(true);
    t.console.serviceEvents();
    EXPECT_EQ(std::vector<bool>{c.stops}, calls);
    EXPECT_EQ(1, traps);
    EXPECT_EQ(1u, t.console.resumptions());
    EXPECT_EQ(rendersBefore + 1, t.frontend.renders);  // drawn though nothing changed
    EXPECT_FALSE(gStopRequested.load());
    EXPECT_FALSE(gContinued.load());
    t.console.serviceEvents();
    EXPECT_EQ(1u, calls.size());  // once per signal
  }
}

}  // namespace
}  // namespace velkar::platform
