// Receive polling passes per second on the real clock, against the Pacer's rate (2500 a
// second at 6000 iterations a second), and CPU time as a share of wall time while receiving.
// Usage: bench_receive_pass_rate [--seconds S] [--runs N] [--spin]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/station.h"
#include "keygen/keygen.h"
#include "platform/hardware.h"
#include "platform/terminal/console.h"
#include "screen/station_receive.h"
#include "stop_at_frontend.h"

using namespace velkar;
using platform::Nanos;

namespace {

// CPU time of the whole process, all threads together; only the difference between two calls is
// used.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Run {
  double passesPerSecond;
  double cpuPercent;
  int printed;
};

// Receives for `seconds` of real time; with `keyed` the line replays text at 20 WPM.
Run receiveFor(double seconds, bool keyed, bool spin) {
  platform::RealClock clock;
  StopAt frontend(clock.now() + Nanos(static_cast<long long>(seconds * 1e9)));
  platform::Console console(frontend, clock);
  platform::PortBus ports;
  platform::SilentSidetone sidetone;
  platform::Pacer pacer(
      clock, [&] { console.serviceEvents(); }, [&] { console.render(); });
  // Chosen before receiving starts, so the whole run is paced one way.
  pacer.setSpinning(spin);
  platform::Hardware hw(clock, ports, sidetone, pacer);
  core::Station st{core::ProgramState{}, console, hw};
  st.state.settings.speedWpm = 20;
  st.state.settings.delayCount = 6000;
  st.screen().setWindow(21, 25);

  keygen::KeygenSettings keying;
  keying.jitter = 0.1;
  // The phrase is 35 characters, so twelve copies make 420, far more than the default 3 s can use
  // up.
  std::string text;
  while (text.size() < 400) text += "CQ CQ DE N0CALL N0CALL K 599 TU 73 ";
  platform::WaveformReplay replay(clock, keygen::generateWaveform(text, keying));
  long long reads = 0;
  // Reads are counted in both modes. When idle, the short circuit leaves the replay unasked and
  // the line stays false.
  ports.simulated(0x378)->rxLine = [&] {
    ++reads;
    return keyed && replay.level();
  };
  int printed = 0;
  // Taken after the waveform is generated, so that setting up counts neither as CPU time nor as
  // wall time.
  const double cpu0 = cpuSeconds();
  const Nanos t0 = clock.now();
  screen::receiveMorse(st, [&](char) { ++printed; });
  const double wall = std::chrono::duration<double>(clock.now() - t0).count();
  const double cpu = cpuSeconds() - cpu0;
  // Reads stand for passes, and both figures are divided by the measured wall time rather than the
  // requested `seconds`, so a late stop does not distort them.
  return {static_cast<double>(reads) / wall, 100.0 * cpu / wall, printed};
}

// Nearest rank on a sorted copy: for five values, 0.5 gives index 2, and 0 and 1 give the minimum
// and maximum. With an even count the median is the upper middle value. The vector must not be
// empty, which main ensures by making at least one run.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3;
  int runs = 5;
  bool spin = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
      // Text that is not a number reads as 0 and becomes 0.5 s, which keeps the divisions by wall
      // time meaningful.
      seconds = std::max(0.5, std::atof(argv[++i]));
    } else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--spin")) {
      spin = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--runs N] [--spin]\n", argv[0]);
      return 2;
    }
  }
  // One pass takes 2.4 iterations, so the 6000 a second set in receiveFor() give 2500 passes.
  const double target = 6000.0 / 2.4;
  std::printf("Receive passes on the real clock: %d runs of %.1f s each, Pacer %s; target %.0f passes/s.\n\n", runs,
              seconds, spin ? "spinning" : "sleeping", target);
  std::printf("| line              | passes/s min | median |    max | off target (median) | CPU %% median |  max |\n");
  std::printf("|-------------------|--------------|--------|--------|---------------------|--------------|------|\n");
  for (const bool keyed : {false, true}) {
    std::vector<double> rate, cpu;
    int printed = 0;
    for (int r = 0; r < runs; ++r) {
      const Run run = receiveFor(seconds, keyed, spin);
      rate.push_back(run.passesPerSecond);
      cpu.push_back(run.cpuPercent);
      printed += run.printed;
    }
    const double median = percentile(rate, 0.5);
    // The deviation is signed: a median of 2490 passes prints as -0.40%.
    std::printf("| %-17s | %12.1f | %6.1f | %6.1f | %+18.2f%% | %12.1f | %4.1f |\n", keyed ? "keyed, 20 WPM" : "idle",
                percentile(rate, 0), median, percentile(rate, 1), 100.0 * (median - target) / target,
                percentile(cpu, 0.5), percentile(cpu, 1));
    if (keyed) std::printf("\n(%d characters and word spaces decoded while keyed)\n", printed);
  }
  return 0;
}
