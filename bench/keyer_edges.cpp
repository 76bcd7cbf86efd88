// velkar-keyer timed from outside, on a faked serial device: the keying shim is preloaded
// into the daemon, so every DTR edge is stamped on CLOCK_MONOTONIC inside the ioctl the
// daemon makes. PARIS is fed over UDP as a logger would (one word per datagram, a little
// ahead of the keying), at 20 and 40 WPM, idle and with every core busy. Each edge is
// compared with the ideal timeline of the text (each span rounded to whole units, summed
// from the first edge): p50 / p99 / max error, drift (the last edge's error), the error
// of single elements, and the daemon's CPU share while keying and idle. Then ESC 4
// abort latency (datagram sent to key up, trials that found the key down) and text to
// first key-down when idle. With Debian's cwdaemon on the PATH the same runs are made
// with it on the same faked device, and the ratio is printed.
// Usage: bench_keyer_edges [seconds of text per run, default 60] [latency trials, default 40]
//                          [busy processes when loaded, default one per core]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "keyer_daemon.h"

namespace {

using velkar::bench::changes;
using velkar::bench::Daemon;
using velkar::bench::Load;
using velkar::bench::nowNs;
using velkar::bench::Spread;
using velkar::bench::spreadOf;
using velkar::bench::stolenSeconds;

struct EdgeFigures {
  Spread timeline;   // [us]
  Spread element;    // [us] each span against its whole number of units
  double drift = 0;  // [us]
  size_t edges = 0;
  double cpuKeying = 0, cpuIdle = 0;  // [% of wall]
  double stolen = 0;                  // [s] taken by the hypervisor during the run, all processors
  bool ran = false;
};

unsigned gBusy = 1;

EdgeFigures edgeRun(const std::string& program, bool velkar, int wpm, bool loaded, double seconds) {
  EdgeFigures f;
  Daemon d(program, velkar, wpm);
  if (!d.alive()) return f;
  const double unit = 1.2 / wpm;  // [s]
  const int words = std::max(1, static_cast<int>(seconds * wpm / 60));
  Load load(loaded ? gBusy : 0, static_cast<unsigned>(seconds) + 60);
  const double cpu0 = d.cpuSeconds();
  const double steal0 = stolenSeconds();
  const std::int64_t t0 = nowNs();
  // One word per datagram, each sent 45 units after the one before: ahead of a 50-unit
  // PARIS (53 with a 10-unit word gap), so the queue never runs dry, and never far ahead.
  for (int k = 0; k < words; ++k) {
    const auto at = t0 + static_cast<std::int64_t>(k * 45 * unit * 1e9);
    while (nowNs() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
    d.send("PARIS ");
  }
  // Until the edges stop coming.
  const size_t expected = static_cast<size_t>(words) * 28;
  for (int i = 0; i < 4000 && changes(d.edges()).size() < expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::int64_t t1 = nowNs();
  const double cpu1 = d.cpuSeconds();
  f.stolen = stolenSeconds() - steal0;
  // Idle: from a second after the last edge (the last gaps are over), for 10 s, which
  // a single clock tick of CPU would show as 0.1%.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu2 = d.cpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double cpu3 = d.cpuSeconds();
  f.cpuKeying = 100 * (cpu1 - cpu0) / ((t1 - t0) / 1e9);
  f.cpuIdle = 100 * (cpu3 - cpu2) / 10.0;

  const auto e = changes(d.edges());
  std::vector<double> timeline, element;
  double units = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    if (i > 0) {
      const double span = (e[i].first - e[i - 1].first) / 1e9;
      const double whole = std::max(1.0, std::round(span / unit));
      units += whole;
      element.push_back(std::abs(span - whole * unit) * 1e6);
    }
    const double error = ((e[i].first - e.front().first) / 1e9 - units * unit) * 1e6;
    timeline.push_back(std::abs(error));
    f.drift = error;
  }
  f.timeline = spreadOf(timeline);
  f.element = spreadOf(element);
  f.edges = e.size();
  f.ran = true;
  return f;
}

/// ESC 4 at random moments of a long text: from the datagram leaving to the key line's
/// next write, over the trials in which the key was down when it left.
Spread abortLatency(const std::string& program, bool velkar, int trials) {
  Daemon d(program, velkar, 24);
  std::vector<double> latencies;
  std::mt19937 rng(7);
  for (int i = 0; i < trials * 3 && static_cast<int>(latencies.size()) < trials; ++i) {
    d.send("PARIS PARIS PARIS");
    std::this_thread::sleep_for(std::chrono::milliseconds(150 + rng() % 500));
    const std::int64_t sent = d.send(
        "\x1b"
        "4");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto all = d.edges();
    bool downAtSend = false;
    std::int64_t next = -1;
    for (const auto& e : all) {
      if (e.first <= sent) downAtSend = e.second;
      else if (next < 0 && !e.second) next = e.first;
    }
    if (downAtSend && next > 0) latencies.push_back((next - sent) / 1e3);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // anything left is over
  }
  return spreadOf(latencies);
}

/// "E" to an idle daemon: from the datagram leaving to the key going down.
Spread firstKeyLatency(const std::string& program, bool velkar, int trials) {
  Daemon d(program, velkar, 24);
  std::vector<double> latencies;
  for (int i = 0; i < trials; ++i) {
    const std::int64_t sent = d.send("E");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (const auto& e : d.edges())
      if (e.first > sent && e.second) {
        latencies.push_back((e.first - sent) / 1e3);
        break;
      }
  }
  return spreadOf(latencies);
}

bool onPath(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

void printEdges(const char* who, int wpm, bool loaded, const EdgeFigures& f) {
  if (!f.ran) {
    std::printf("%-12s %4d %-6s did not start\n", who, wpm, loaded ? "loaded" : "idle");
    return;
  }
  std::printf("%-12s %4d %-6s %7zu %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %7.2f %7.2f %8.2f\n", who, wpm,
              loaded ? "loaded" : "idle", f.edges, f.timeline.p50, f.timeline.p99, f.timeline.max, f.drift,
              f.element.p99, f.element.max, f.cpuKeying, f.cpuIdle, f.stolen);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const int trials = argc > 2 ? std::atoi(argv[2]) : 40;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  gBusy = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : cores;
  const bool withCwdaemon = onPath("cwdaemon");
  std::printf(
      "keying daemons on a faked serial device: %.0f s of PARIS per run, %u cores, %u busy processes when "
      "loaded; cwdaemon %s\n\n",
      seconds, cores, gBusy, withCwdaemon ? "found: measured beside velkar-keyer" : "not installed: velkar-keyer only");
  std::printf(
      "timeline = edge error against the ideal timeline [us]; drift = the last edge's error; element = one "
      "span against its units [us]; CPU = daemon CPU / wall [%%];\nstolen = processor time the hypervisor took during "
      "the run, all processors together [s]\n");
  std::printf("%-12s %4s %-6s %7s %9s %9s %9s %9s %9s %9s %7s %7s %8s\n", "daemon", "WPM", "load", "edges", "tl p50",
              "tl p99", "tl max", "drift", "el p99", "el max", "CPU key", "CPU idl", "stolen s");
  for (int wpm : {20, 40}) {
    for (bool loaded : {false, true}) {
      const EdgeFigures v = edgeRun(VELKAR_KEYER_PATH, true, wpm, loaded, seconds);
      printEdges("velkar-keyer", wpm, loaded, v);
      if (!withCwdaemon) continue;
      const EdgeFigures c = edgeRun("cwdaemon", false, wpm, loaded, seconds);
      printEdges("cwdaemon", wpm, loaded, c);
      if (c.ran && v.ran && v.timeline.p99 > 0)
        std::printf("%-12s %4d %-6s timeline p99 cwdaemon / velkar-keyer = %.1f, |drift| %.1f us against %.1f us\n",
                    "ratio", wpm, loaded ? "loaded" : "idle", c.timeline.p99 / v.timeline.p99, std::abs(c.drift),
                    std::abs(v.drift));
    }
  }
  std::printf("\nlatency [us], datagram sent to the key line%13s %9s %9s %7s\n", "p50", "p99", "max", "trials");
  auto line = [](const char* what, const Spread& s) {
    std::printf("%-57s %9.1f %9.1f %9.1f %7zu\n", what, s.p50, s.p99, s.max, s.n);
    std::fflush(stdout);
  };
  line("velkar-keyer ESC 4 to key up (key down when sent)", abortLatency(VELKAR_KEYER_PATH, true, trials));
  line("velkar-keyer text to first key down (idle)", firstKeyLatency(VELKAR_KEYER_PATH, true, trials));
  if (withCwdaemon) {
    line("cwdaemon ESC 4 to key up (key down when sent)", abortLatency("cwdaemon", false, trials));
    line("cwdaemon text to first key down (idle)", firstKeyLatency("cwdaemon", false, trials));
  }
  return 0;
}
