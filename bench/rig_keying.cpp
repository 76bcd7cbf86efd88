// Keying with a rig attached: the same text keyed on the real clock without a rig, with a
// rig polled through rigctld (Hamlib's dummy rig, a private rigctld on a free port) at the
// station's rate and at a hundred times a second, and with PTT by CAT, runs alternating
// so that the machine's own drift falls on all of them alike. Every key edge is timed as
// it is written, against the ideal timeline of its iteration counts, as bench_keying_edges
// does. Also: how long PTT by CAT takes to rise before the first key-down.
// Usage: bench_rig_keying [seconds of text per run, default 20] [rounds, default 3] [WPM, default 20]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core/station.h"
#include "morse/sender.h"
#include "morse/timing.h"
#include "platform/hardware.h"
#include "platform/ports/rig.h"
#include "platform/terminal/console.h"
#include "station/startup.h"

namespace {

using namespace velkar;
using platform::Nanos;

class NoKeys final : public platform::Frontend {
 public:
  void readKeys(platform::Clock&, std::deque<platform::Key>&) override {}
  void render(const platform::Screen&) override {}
  void waitInput(platform::Clock& clock, Nanos deadline) override { clock.sleepUntil(deadline); }
};

/// Times each data-register write as it is made, with the Pacer's iteration count then.
class TimingPort final : public platform::PortBackend {
 public:
  struct Edge {
    Nanos time;
    double iterations;
  };
  TimingPort(const platform::Clock& clock, const platform::Pacer& pacer) : clock_(clock), pacer_(pacer) {
    edges.reserve(1 << 16);
  }
  void write(int offset, std::uint8_t) override {
    if (offset == 0) edges.push_back({clock_.now(), pacer_.iterations()});
  }
  std::uint8_t read(int offset) override { return offset == 2 ? 0xE0 : 0; }
  void release() override {}
  std::string describe() const override { return "timing"; }
  std::vector<Edge> edges;

 private:
  const platform::Clock& clock_;
  const platform::Pacer& pacer_;
};

/// rigctld with the dummy rig on a free port, keyed by CAT; stopped by pid.
class Rigctld {
 public:
  Rigctld() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(fd);
    const std::string p = std::to_string(port);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close_range(3, ~0U, 0);  // nothing of ours (a lock held by whoever runs us) lives on in it
      ::execlp("rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", p.c_str(), "-P", "RIG",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~Rigctld() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port = 0;

 private:
  pid_t pid_ = -1;
};

/// A rig on `port`, read every `every`; nullptr when it will not answer within 10 s.
std::unique_ptr<platform::Rig> openRig(int port, std::chrono::milliseconds every, bool ptt) {
  for (int i = 0; i < 20; ++i) {
    std::string error;
    auto backend =
        platform::makeHamlibRig({platform::kNetRigModel, "127.0.0.1:" + std::to_string(port), 0}, ptt, error);
    if (!backend) {
      std::fprintf(stderr, "bench_rig_keying: %s\n", error.c_str());
      return nullptr;
    }
    auto rig = std::make_unique<platform::Rig>(std::move(backend), every);
    if (rig->waitOpen(std::chrono::seconds(5)).empty()) return rig;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // rigctld still starting
  }
  return nullptr;
}

struct Run {
  const char* name;
  std::chrono::milliseconds every{0};  // 0: no rig
  bool ptt = false;
  std::vector<double> errors;   // [us] of every edge of every round
  std::vector<double> pttRise;  // [ms] from the text's start to its first key-down, per round
};

void keyRound(Run& run, int port, int wpm, double seconds) {
  std::unique_ptr<platform::Rig> rig;
  if (run.every.count() > 0) {
    rig = openRig(port, run.every, run.ptt);
    if (!rig) {
      std::fprintf(stderr, "bench_rig_keying: rigctld does not answer\n");
      std::exit(1);
    }
  }
  platform::RealClock clock;
  NoKeys frontend;
  platform::Console console{frontend, clock};
  platform::PortBus ports;
  platform::SilentSidetone sidetone;
  platform::Pacer pacer{clock, [&console] { console.serviceEvents(); }, [&console] { console.render(); }};
  platform::Hardware hw{clock, ports, sidetone, pacer};
  core::Station st{core::ProgramState{}, console, hw};
  auto timed = std::make_unique<TimingPort>(clock, pacer);
  TimingPort* port0 = timed.get();
  ports.bind(0x378, std::move(timed));
  station::fillTables(st.state);
  st.state.settings.speedWpm = wpm;
  st.screen().setWindow(21, 25);
  hw.setRealtimeAllowed(true);
  hw.attachRig(rig.get(), run.ptt);

  // PARIS is 50 units: as many as make the seconds asked for.
  const double unitSeconds = morse::keyingOf(st.state).timing.unitCount / pacer.rate();
  std::string text;
  for (double t = 0; t < seconds; t += 50 * unitSeconds) text += "PARIS ";
  st.state.sendBuffer = text;
  const Nanos start = clock.now();
  morse::sendText(st);
  hw.releaseAll();
  hw.attachRig(nullptr, false);

  const auto& e = port0->edges;
  if (e.empty()) return;
  run.pttRise.push_back(std::chrono::duration<double, std::milli>(e.front().time - start).count());
  for (const auto& edge : e) {
    const Nanos ideal = e.front().time + Nanos(std::llround((edge.iterations - e.front().iterations) * 1e9 / 6000));
    run.errors.push_back(std::abs(std::chrono::duration<double, std::micro>(edge.time - ideal).count()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int wpm = argc > 3 ? std::atoi(argv[3]) : 20;
  if (platform::rigLibrary().empty()) {
    std::fprintf(stderr, "bench_rig_keying: built without Hamlib\n");
    return 1;
  }
  if (std::system("command -v rigctld >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "bench_rig_keying: rigctld is not installed (apt-get install libhamlib-utils)\n");
    return 1;
  }
  if (!platform::enterRealtime()) {
    std::fprintf(stderr, "bench_rig_keying: real-time scheduling refused; the figures are without it\n");
  } else {
    platform::leaveRealtime();
  }
  Rigctld rigctld;
  std::vector<Run> runs = {
      {"no rig", std::chrono::milliseconds(0), false, {}, {}},
      {"rig polled every 500 ms", std::chrono::milliseconds(500), false, {}, {}},
      {"rig polled every 10 ms", std::chrono::milliseconds(10), false, {}, {}},
      {"rig every 500 ms + PTT by CAT", std::chrono::milliseconds(500), true, {}, {}},
  };
  std::printf("%d rounds of %.0f s of text at %d WPM each, %s, rigctld %s on port %d\n", rounds, seconds, wpm,
              "runs alternating", platform::rigLibrary().c_str(), rigctld.port);
  for (int r = 0; r < rounds; ++r)
    for (Run& run : runs) keyRound(run, rigctld.port, wpm, seconds);

  std::printf("%-31s %7s %8s %8s %8s %14s\n", "", "edges", "p50 us", "p99 us", "max us", "to key-down ms");
  for (const Run& run : runs) {
    const bench::Spread s = bench::spreadOf(run.errors);
    const bench::Spread rise = bench::spreadOf(run.pttRise);
    std::printf("%-31s %7zu %8.1f %8.1f %8.1f %14.1f\n", run.name, s.n, s.p50, s.p99, s.max, rise.max);
  }
  return 0;
}
