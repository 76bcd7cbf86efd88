// velkar-keyer under a flood of datagrams and with a stalled message output, timed from
// outside on the faked serial device (the keying shim), and beside it Debian's cwdaemon
// in the same run when it is on the PATH.
//   flood: a long text at 24 WPM (a dah is 150 ms), then 8 local senders of a harmless
//     speed request, each as fast as it can; the longest key-down during the flood, and
//     SIGTERM sent with the key down to the key-up that follows.
//   stalled: -n with stdout a pipe nobody reads, filled first with the warnings of bad
//     requests; then 40 bad requests during a dah: the longest key-down in the next 2 s,
//     and ESC 4 and SIGTERM, each sent with the key down, to the key-up that follows.
//   memory: 426 datagrams of 64 KiB of text; the daemon's peak resident size before and
//     after.
// Usage: bench_keyer_flood [trials, default 5] [flood seconds, default 3]
//                          [velkar-keyer to measure, default the one built here]
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "bench_timing.h"
#include "keyer_daemon.h"

namespace {

using velkar::bench::changes;
using velkar::bench::Daemon;
using velkar::bench::nowNs;
using velkar::bench::Spread;
using velkar::bench::spreadOf;
using namespace std::chrono_literals;

constexpr const char* kText = "PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS PARIS";

/// The longest key-down [ms] among the edges between `from` and `to` (one still down at
/// `to` counts up to `to`).
double longestDown(const std::vector<std::pair<std::int64_t, bool>>& all, std::int64_t from, std::int64_t to) {
  const auto e = changes(all);
  double longest = 0;
  std::int64_t downAt = -1;
  for (const auto& [t, down] : e) {
    if (t > to) break;
    if (down) downAt = t;
    else if (downAt >= 0) {
      if (t >= from) longest = std::max(longest, (t - std::max(downAt, from)) / 1e6);
      downAt = -1;
    }
  }
  if (downAt >= 0) longest = std::max(longest, (to - std::max(downAt, from)) / 1e6);
  return longest;
}

/// Waits (up to 3 s) until the key has been down for a moment: the last edge a key-down
/// at least 5 ms old, so a request sent now finds it down.
bool waitKeyDown(const Daemon& d) {
  for (int i = 0; i < 3000; ++i) {
    const auto e = d.edges();
    if (!e.empty() && e.back().second && nowNs() - e.back().first > 5'000'000) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

/// From `sent` to the first key-up written after it [ms]; -1 when none came in 3 s.
double keyUpAfter(const Daemon& d, std::int64_t sent) {
  for (int i = 0; i < 3000; ++i) {
    for (const auto& [t, down] : d.edges())
      if (t > sent && !down) return (t - sent) / 1e6;
    std::this_thread::sleep_for(1ms);
  }
  return -1;
}

/// Local senders of one datagram each, as fast as they can, until stopped.
class Flood {
 public:
  Flood(int port, int senders, std::string bytes) {
    for (int i = 0; i < senders; ++i)
      threads_.emplace_back([this, port, bytes] {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        while (!stop_) {
          if (sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0) ++sent_;
        }
        close(s);
      });
  }
  ~Flood() { stop(); }
  void stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  long sent() const { return sent_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> sent_{0};
  std::vector<std::thread> threads_;
};

struct FloodFigures {
  std::vector<double> longest, sigterm;  // [ms]
  long datagrams = 0;
  int leftDown = 0;  // trials in which no key-up followed SIGTERM
};

FloodFigures floodRuns(const std::string& program, bool velkar, int trials, double seconds) {
  FloodFigures f;
  for (int k = 0; k < trials; ++k) {
    Daemon d(program, velkar, 24);
    if (!d.alive()) break;
    d.send(kText);
    std::this_thread::sleep_for(300ms);
    const std::int64_t from = nowNs();
    Flood flood(d.port(), 8,
                "\x1b"
                "224");
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    waitKeyDown(d);
    const std::int64_t term = nowNs();
    kill(d.pid(), SIGTERM);
    const double up = keyUpAfter(d, term);
    flood.stop();
    f.longest.push_back(longestDown(d.edges(), from, term));
    if (up < 0) ++f.leftDown;
    else f.sigterm.push_back(up);
    f.datagrams += flood.sent();
  }
  return f;
}

struct StalledFigures {
  std::vector<double> longest, abort, sigterm;  // [ms]
  int leftDown = 0;
  int keyedNothing = 0;  // trials in which the text was never keyed
};

StalledFigures stalledRuns(const std::string& program, bool velkar, int trials) {
  StalledFigures f;
  const std::string bad =
      "\x1b"
      "2fast";
  for (int k = 0; k < trials; ++k) {
    int p[2];
    if (pipe(p) != 0) break;
    {
      Daemon d(program, velkar, 24, p[1]);
      if (!d.alive()) {
        close(p[0]);
        close(p[1]);
        break;
      }
      // A pipe nobody reads: filled by the warnings of bad requests (64 KiB of them).
      for (int i = 0; i < 3000; ++i) {
        d.send(bad);
        if (i % 50 == 0) std::this_thread::sleep_for(1ms);
      }
      std::this_thread::sleep_for(200ms);
      d.send(kText);
      if (!waitKeyDown(d)) {
        ++f.keyedNothing;
        continue;
      }
      const std::int64_t from = nowNs();
      for (int i = 0; i < 40; ++i) d.send(bad);
      std::this_thread::sleep_for(2s);
      f.longest.push_back(longestDown(d.edges(), from, nowNs()));
      waitKeyDown(d);
      const std::int64_t abortAt = d.send(
          "\x1b"
          "4");
      const double abort = keyUpAfter(d, abortAt);
      if (abort >= 0) f.abort.push_back(abort);
      std::this_thread::sleep_for(200ms);
      d.send(kText);
      waitKeyDown(d);
      const std::int64_t term = nowNs();
      kill(d.pid(), SIGTERM);
      const double up = keyUpAfter(d, term);
      if (up < 0) ++f.leftDown;
      else f.sigterm.push_back(up);
      // The daemon goes (SIGKILL when stalled), then the pipe.
    }
    close(p[0]);
    close(p[1]);
  }
  return f;
}

/// The daemon's peak resident size [KiB].
long peakKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

void memoryRun(const std::string& program, bool velkar, const char* who) {
  Daemon d(program, velkar, 24);
  if (!d.alive()) return;
  const long before = peakKiB(d.pid());
  std::string text;
  while (text.size() + 6 <= 65000) text += "PARIS ";
  for (int i = 0; i < 426 && d.alive(); ++i) {
    d.send(text);
    std::this_thread::sleep_for(2ms);  // taken in, not dropped by a full socket
  }
  std::this_thread::sleep_for(1s);
  const bool alive = d.alive();
  const long after = alive ? peakKiB(d.pid()) : -1;
  std::printf("%-12s memory: peak resident %ld KiB idle, %ld KiB after 426 datagrams of %zu characters%s\n", who,
              before, after, text.size(), alive ? "" : " (it ended)");
}

void line(const char* who, const char* what, const std::vector<double>& v) {
  const Spread s = spreadOf(v);
  std::printf("%-12s %-44s %9.1f %9.1f %7zu\n", who, what, s.p50, s.max, s.n);
  std::fflush(stdout);
}

bool onPath(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 5;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3;
  const bool withCwdaemon = onPath("cwdaemon");
  std::printf(
      "keying daemons on a faked serial device at 24 WPM (a dah 150 ms): %d trials, floods of %.1f s from 8 "
      "senders; cwdaemon %s\n\n",
      trials, seconds, withCwdaemon ? "found: measured beside velkar-keyer" : "not installed: velkar-keyer only");
  std::printf("%-12s %-44s %9s %9s %7s\n", "daemon", "[ms]", "p50", "max", "trials");
  struct Who {
    const char* name;
    std::string program;
    bool velkar;
  };
  std::vector<Who> daemons = {{"velkar-keyer", argc > 3 ? argv[3] : VELKAR_KEYER_PATH, true}};
  if (withCwdaemon) daemons.push_back({"cwdaemon", "cwdaemon", false});
  for (const Who& w : daemons) {
    const FloodFigures f = floodRuns(w.program, w.velkar, trials, seconds);
    line(w.name, "flood: longest key-down", f.longest);
    line(w.name, "flood: SIGTERM to key up", f.sigterm);
    std::printf("%-12s flood: %ld datagrams sent in all; %d trials with no key-up after SIGTERM\n", w.name, f.datagrams,
                f.leftDown);
  }
  for (const Who& w : daemons) {
    const StalledFigures f = stalledRuns(w.program, w.velkar, trials);
    line(w.name, "stalled output: longest key-down", f.longest);
    line(w.name, "stalled output: ESC 4 to key up", f.abort);
    line(w.name, "stalled output: SIGTERM to key up", f.sigterm);
    std::printf("%-12s stalled output: %d trials with no key-up after SIGTERM, %d in which nothing was keyed\n", w.name,
                f.leftDown, f.keyedNothing);
  }
  for (const Who& w : daemons) memoryRun(w.program, w.velkar, w.name);
  return 0;
}
