// The calibration on a Pacer whose rate makes the first PARIS run last as long as each
// case wants (at delayCount 6000 a run is 12240 iterations). Every drawn frame is kept,
// because the run line shows only during the pause before the next run.
#include "station/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "morse/timing.h"
#include "station/startup.h"
#include "support/station_fixture.h"

namespace velkar::station {
namespace {

using namespace std::chrono_literals;

constexpr double kFirstRunIterations = 12240;  // 51 units of 240

class Frames final : public platform::Frontend {
 public:
  // A calibration that loses its way (a day-long pause) fails here instead of hanging.
  void readKeys(platform::Clock& clock, std::deque<platform::Key>&) override {
    if (clock.now() > platform::Nanos(1h)) throw std::runtime_error("still calibrating after an hour");
    if (wallStepAt > platform::Nanos(0) && clock.now() >= wallStepAt) {
      static_cast<platform::VirtualClock&>(clock).stepWall(wallStep);
      wallStepAt = platform::Nanos(0);
    }
  }
  /// The wall clock is set by wallStep once the monotonic reading reaches wallStepAt.
  platform::Nanos wallStepAt{0};
  platform::Nanos wallStep{0};
  void render(const platform::Screen& screen) override {
    for (int r = 1; r <= platform::kRows; ++r) lines.push_back(screen.rowText(r));
  }
  void waitInput(platform::Clock& clock, platform::Nanos deadline) override { clock.sleepUntil(deadline); }
  bool showed(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(text, 0) == 0; });
  }
  std::vector<std::string> lines;
};

struct Rig {
  Rig(double firstRunSeconds, std::chrono::system_clock::time_point wallStart)
      : clock(wallStart),
        pacer(
            clock, [this] { console.serviceEvents(); }, [this] { console.render(); },
            kFirstRunIterations / firstRunSeconds),
        hw(clock, ports, sidetone, pacer, "", &trace) {
    fillTables(st.state);
  }
  /// Key-line writes to one register.
  std::vector<platform::TraceEvent> writesTo(int address) const {
    const std::string prefix = platform::portWriteText(address, 0).substr(0, 8);
    std::vector<platform::TraceEvent> out;
    for (const auto& e : trace.events)
      if (e.text.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }

  platform::VirtualClock clock;
  Frames frames;
  platform::Console console{frames, clock};
  platform::PortBus ports;
  testing::CountingSidetone sidetone;
  platform::MemoryTrace trace;
  platform::Pacer pacer;
  platform::Hardware hw;
  core::Station st{core::ProgramState{}, console, hw};
};

const auto kNoon = std::chrono::sys_days{std::chrono::year{2026} / 6 / 15} + 12h;

TEST(Calibration, CorrectsInProportionUntilARunIsWithinTwoPercent) {
  struct Case {
    const char* name;
    double firstRun;
    double delayCount;
    const char* runLine;
  };
  const Case cases[] = {
      {"2.5 s: 6000 becomes 4800", 2.5, 4800, "Run  1  error = -25  %"},
      {"1.5 s: 6000 becomes 8000", 1.5, 8000, "Run  1  error =  25  %"},
      {"2.02 s is inside the band: done at once", 2.02, 6000, nullptr},
      {"exactly 0.98 is outside and corrected", 1.96, 6122, "Run  1  error =  2  %"},
      {"exactly 1.02 is outside and corrected", 2.04, 5882, "Run  1  error = -2  %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.firstRun, kNoon);
    auto& s = rig.st.state;
    s.settings.speedWpm = 17;
    s.settings.portBase = 0x278;
    calibrate(rig.st);
    EXPECT_EQ(c.delayCount, s.settings.delayCount);
    EXPECT_EQ(17, s.settings.speedWpm);
    EXPECT_EQ(0x278, s.settings.portBase);
    EXPECT_TRUE(s.screen.calibrationUnsaved);  // the main screen will say SAVE keeps it
    EXPECT_TRUE(rig.frames.showed("                          CALIBRATING TRANSMIT SPEED"));
    if (c.runLine) {
      EXPECT_TRUE(rig.frames.showed(c.runLine));
    }
    EXPECT_FALSE(rig.frames.showed("Run  2"));
    // Keyed into the status register only; one PARIS per run, each after a 3 s pause.
    EXPECT_TRUE(rig.writesTo(0x278).empty());
    const auto keyed = rig.writesTo(0x279);
    EXPECT_EQ(c.runLine ? "PARIS PARIS" : "PARIS", testing::decodeTrace(keyed, 240 / rig.pacer.rate()));
    EXPECT_EQ(platform::Nanos(1000s + 3s), keyed.front().time);
  }
}

TEST(Calibration, ARunTheClockDoesNotSeeIsTakenAsATenthOfTheTarget) {
  Rig rig(1e-7, kNoon);  // PARIS in 0.1 us
  calibrate(rig.st);
  EXPECT_TRUE(rig.frames.showed("Run  1  error =  90  %"));
  EXPECT_GT(rig.st.state.settings.delayCount, 6e10);
}

TEST(Calibration, MidnightInsideThePauseOrTheRun) {
  using TimePoint = std::chrono::system_clock::time_point;
  const TimePoint midnight = std::chrono::sys_days{std::chrono::year{2026} / 6 / 16};
  for (const TimePoint start : {midnight - 1s, midnight - 3500ms}) {
    SCOPED_TRACE((midnight - start).count());
    Rig rig(2.04, start);
    calibrate(rig.st);
    EXPECT_EQ(5882, rig.st.state.settings.delayCount);
    // Two pauses and two runs: 3 + 2.04 + 3 + 1.9975 s.
    EXPECT_EQ(platform::Nanos(1000s + 10037500us), rig.clock.now());
  }
}

TEST(Calibration, TheWallClockSetDuringARunChangesNothing) {
  // The wall clock set back or on by an hour in the middle of the first run (a 2.5 s
  // run from 1003 s): the run is timed on the monotonic clock and corrected as ever.
  for (const platform::Nanos step : {platform::Nanos(-1h), platform::Nanos(1h)}) {
    SCOPED_TRACE(step.count());
    Rig rig(2.5, kNoon);
    rig.frames.wallStepAt = platform::Nanos(1004s);
    rig.frames.wallStep = step;
    calibrate(rig.st);
    EXPECT_EQ(4800, rig.st.state.settings.delayCount);
    EXPECT_TRUE(rig.frames.showed("Run  1  error = -25  %"));
    EXPECT_FALSE(rig.frames.showed("Run  2"));
  }
}

}  // namespace
}  // namespace velkar::station
