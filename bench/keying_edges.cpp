// Keying accuracy on the real clock: every key edge of a long text, timed at the port as
// it is written, against the ideal timeline its iteration counts define (n/6000 s from the
// text's first edge); idle and with every core busy, with and without real-time
// scheduling; CPU share while sending; F1 abort and typed-key-to-key-down latencies. The
// paddle keyer beside them: edges of a long squeeze on the same timeline rules, and the
// time from a contact closing to the key going down.
// Beside each real-time run, a reference keyer keys the same edges with nothing else to
// do: it sleeps to 200 us before each deadline and spins the rest, reading only the clock.
// That is the floor this machine sets; the station's figures are to be read against it.
// Usage: bench_keying_edges [seconds of text per run, default 60] [latency trials, default 40]
//                           [busy processes for the loaded runs, default one per core]
//                           [seconds of text per loaded run, default as idle]
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_timing.h"
#include "core/station.h"
#include "morse/code_table.h"
#include "morse/sender.h"
#include "morse/timing.h"
#include "platform/hardware.h"
#include "platform/ports/paddle_input.h"
#include "platform/system/pacer.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keys.h"
#include "screen/keyboard_mode.h"
#include "station/startup.h"

namespace {

using namespace velkar;
using platform::Nanos;

/// Keys pushed from another thread; a wait for input wakes when one arrives.
class InjectingFrontend final : public platform::Frontend {
 public:
  void push(platform::Key key) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.push_back(key);
    }
    arrived_.notify_all();
  }
  void readKeys(platform::Clock&, std::deque<platform::Key>& out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!pending_.empty()) {
      out.push_back(pending_.front());
      pending_.pop_front();
    }
  }
  void render(const platform::Screen&) override {}
  void waitInput(platform::Clock& clock, Nanos deadline) override {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto left = deadline - clock.now();
    if (left > Nanos(0)) arrived_.wait_for(lock, left, [this] { return !pending_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<platform::Key> pending_;
};

/// The key line's port, timing each data-register write at the moment it is made, with
/// the Pacer's iteration count then (the hardware trace would time it after formatting).
class TimingPort final : public platform::PortBackend {
 public:
  struct Edge {
    Nanos time;
    double iterations;
    int value;
  };
  TimingPort(const platform::Clock& clock, const platform::Pacer& pacer) : clock_(clock), pacer_(pacer) {
    edges.reserve(1 << 16);  // no allocation while edges are being timed
  }
  void write(int offset, std::uint8_t value) override {
    if (offset == 0) edges.push_back({clock_.now(), pacer_.iterations(), value});
  }
  std::uint8_t read(int offset) override { return offset == 2 ? 0xE0 : offset == 1 ? status.load() : 0; }
  void release() override {}
  std::string describe() const override { return "timing"; }
  std::vector<Edge> edges;
  /// The status register: the paddle's contacts, set from another thread.
  std::atomic<std::uint8_t> status{platform::SimulatedPort::kIdleStatus};

 private:
  const platform::Clock& clock_;
  const platform::Pacer& pacer_;
};

struct Bench {
  explicit Bench(int wpm, bool realtime) {
    auto timed = std::make_unique<TimingPort>(clock, pacer);
    port = timed.get();
    ports.bind(0x378, std::move(timed));
    station::fillTables(st.state);
    st.state.settings.speedWpm = wpm;
    st.state.settings.delayCount = 6000;
    st.screen().setWindow(21, 25);
    hw.setRealtimeAllowed(realtime);
    pacer.setInputWait([this](Nanos until) { frontend.waitInput(clock, until); });
  }

  platform::RealClock clock;
  InjectingFrontend frontend;
  platform::Console console{frontend, clock};
  platform::PortBus ports;
  platform::SilentSidetone sidetone;
  platform::Pacer pacer{clock, [this] { console.serviceEvents(); }, [this] { console.render(); }};
  platform::Hardware hw{clock, ports, sidetone, pacer};
  core::Station st{core::ProgramState{}, console, hw};
  TimingPort* port = nullptr;
};

double toMicros(Nanos d) { return std::chrono::duration<double, std::micro>(d).count(); }

using bench::Load;
using bench::Spread;
using bench::spreadOf;

/// Units a text takes at weight 1, to size it.
double unitsOf(const core::ProgramState& s, const std::string& text) {
  double units = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') {
      units += 4;
      continue;
    }
    std::string p = morse::lookupPattern(s.tables.MorseTable, c);
    if (c == '\\' && i + 2 < text.size()) {
      p = morse::lookupPattern(s.tables.MorseTable, text[i + 1]) +
          morse::lookupPattern(s.tables.MorseTable, text[i + 2]);
      i += 2;
    }
    for (char e : p) units += e == '.' ? 2 : 4;
    units += 3;
  }
  return units;
}

std::string textOfSeconds(const core::ProgramState& s, double seconds) {
  const char* words[] = {"CQ", "CQ",   "DE",    "N0CALL", "N0CALL", "K",    "W1AW", "DE",     "N0CALL", "GM",
                         "OM", "TNX",  "FER",   "CALL",   "UR",     "RST",  "599",  "5NN",    "QTH",    "NEWINGTON",
                         "CT", "NAME", "HIRAM", "HW?",    "\\AR",   "W1AW", "DE",   "N0CALL", "\\KN"};
  const double perUnit = morse::keyingOf(s).timing.unitCount / 6000.0;
  std::string text;
  for (size_t i = 0; unitsOf(s, text) * perUnit < seconds; ++i) text += std::string(words[i % std::size(words)]) + " ";
  return text;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

using bench::stolenSeconds;

unsigned gBusyProcesses = 0;  // set once from the command line

struct EdgeFigures {
  Spread error;
  double drift = 0;
};

/// Edge errors against the ideal timeline from the first edge.
EdgeFigures edgeErrors(const std::vector<TimingPort::Edge>& edges) {
  EdgeFigures f;
  std::vector<double> errors;
  for (const auto& e : edges) {
    const Nanos ideal =
        edges.front().time + Nanos(std::llround((e.iterations - edges.front().iterations) * 1e9 / 6000));
    const double error = toMicros(e.time - ideal);
    errors.push_back(std::abs(error));
    f.drift = error;
  }
  f.error = spreadOf(errors);
  return f;
}

void printRow(int wpm, bool loaded, const char* keyer, bool realtime, size_t edges, const EdgeFigures& f, double cpu,
              double wall, double stolen) {
  std::printf("%4d %-6s %-9s %-3s %7zu %9.1f %9.1f %9.1f %9.1f %8.2f %7.1f %8.2f\n", wpm, loaded ? "loaded" : "idle",
              keyer, realtime ? "on" : "off", edges, f.error.p50, f.error.p99, f.error.max, f.drift, 100 * cpu / wall,
              wall, stolen);
  std::fflush(stdout);
}

/// The reference keyer: the edges the station keyed, at the same moments on the timeline,
/// through the same port bus. Sleep to 200 us short of the deadline, spin on the clock,
/// write. Real-time scheduling and locked memory, nothing else.
void referenceRun(int wpm, bool loaded, const std::vector<TimingPort::Edge>& schedule) {
  if (schedule.empty()) return;
  Bench b(wpm, true);
  Load load(loaded ? gBusyProcesses : 0, 600);
  if (!platform::enterRealtime()) return;
  const double cpu0 = cpuSeconds();
  const double steal0 = stolenSeconds();
  const Nanos start = b.clock.now() + std::chrono::milliseconds(10);
  for (const auto& e : schedule) {
    const Nanos deadline = start + Nanos(std::llround((e.iterations - schedule.front().iterations) * 1e9 / 6000));
    b.clock.sleepUntil(deadline - std::chrono::microseconds(200));
    while (b.clock.now() < deadline) {}
    b.ports.write(0x378, static_cast<std::uint8_t>(e.value));
  }
  const Nanos end = b.clock.now();
  platform::leaveRealtime();
  // The reference port counts iterations from the station's Pacer, which has not run:
  // give each edge the iteration count it was keyed for.
  auto edges = b.port->edges;
  for (size_t i = 0; i < edges.size() && i < schedule.size(); ++i) edges[i].iterations = schedule[i].iterations;
  printRow(wpm, loaded, "reference", true, edges.size(), edgeErrors(edges), cpuSeconds() - cpu0,
           std::chrono::duration<double>(end - start).count(), stolenSeconds() - steal0);
}

/// The station keys `seconds` of text; returns the edges it keyed.
std::vector<TimingPort::Edge> edgeRun(int wpm, bool loaded, bool realtime, double seconds) {
  Bench b(wpm, realtime);
  b.st.state.sendBuffer = textOfSeconds(b.st.state, seconds);
  Load load(loaded ? gBusyProcesses : 0, static_cast<unsigned>(seconds) + 60);
  const double cpu0 = cpuSeconds();
  const double steal0 = stolenSeconds();
  const Nanos wall0 = b.clock.now();
  morse::sendText(b.st);
  const Nanos wall1 = b.clock.now();
  const double cpu = cpuSeconds() - cpu0;
  const double stolen = stolenSeconds() - steal0;
  printRow(wpm, loaded, "station", realtime, b.port->edges.size(), edgeErrors(b.port->edges), cpu,
           std::chrono::duration<double>(wall1 - wall0).count(), stolen);
  return b.port->edges;
}

/// F1 from a second thread at a random moment of a long text; the time from its arrival
/// to the abort's release of the key line.
Spread abortLatency(bool realtime, int trials) {
  std::vector<double> latencies;
  std::mt19937 rng(7);
  for (int i = 0; i < trials; ++i) {
    Bench b(20, realtime);
    Nanos released{0};
    b.console.trapKey([&] {
      morse::abortSending(b.st);
      released = b.port->edges.back().time;  // the abort's own write is the last one
    });
    b.console.trapOn(true);
    b.st.state.sendBuffer = "PARIS PARIS PARIS PARIS PARIS PARIS";
    const int waitMs = 150 + static_cast<int>(rng() % 500);
    Nanos injected{0};
    std::thread injector([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
      injected = b.clock.now();
      b.frontend.push(platform::functionKey(1));
    });
    morse::sendText(b.st);
    injector.join();
    if (released > injected) latencies.push_back(toMicros(released - injected));
  }
  return spreadOf(latencies);
}

/// Characters typed one at a time in keyboard mode; the time from each key's arrival to
/// the key line going down for it. `held`: real-time scheduling is taken once for the
/// whole run instead of by each send, which shows what the request itself costs a key.
Spread typedKeyLatency(bool realtime, bool held, int trials) {
  Bench b(20, realtime);
  const bool holding = held && platform::enterRealtime();
  if (holding) b.pacer.setSpinning(true);  // each send then finds it taken and leaves it alone
  std::vector<Nanos> injected;
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < trials; ++i) {
      injected.push_back(b.clock.now());
      b.frontend.push(platform::Key::character('E'));
      std::this_thread::sleep_for(std::chrono::milliseconds(400 + i % 7 * 13));  // E lasts 300 ms
    }
    b.frontend.push(platform::extendedKey(platform::scan::kUp));  // leaves keyboard mode
  });
  screen::keyboardMode(b.st);
  typist.join();
  if (holding) {
    b.pacer.setSpinning(false);
    platform::leaveRealtime();
  }
  std::vector<double> latencies;
  const auto& edges = b.port->edges;
  size_t next = 0;
  for (Nanos t : injected) {
    while (next < edges.size() && (edges[next].time < t || edges[next].value != 1)) ++next;
    if (next < edges.size()) latencies.push_back(toMicros(edges[next].time - t));
  }
  return spreadOf(latencies);
}

/// Keyboard mode with the default paddle (iambic B), whose contacts `operate` moves from
/// another thread; Up ends the run when it returns. The edges the station keyed.
std::vector<TimingPort::Edge> paddleRun(Bench& b, const std::function<void()>& operate) {
  platform::PaddleSetup setup;
  platform::parsePaddleOption("pp", setup);
  b.hw.setPaddle(setup);
  std::thread hand([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    operate();
    b.frontend.push(platform::extendedKey(platform::scan::kUp));  // leaves keyboard mode
  });
  screen::keyboardMode(b.st);
  hand.join();
  return b.port->edges;
}

std::uint8_t contactsStatus(bool dit, bool dah) {
  platform::PaddleSetup setup;
  platform::parsePaddleOption("pp", setup);
  return platform::statusWith(platform::SimulatedPort::kIdleStatus, setup, {dit, dah});
}

/// Both paddles squeezed for `seconds`: dits and dahs alternate on the keyer's timeline.
void paddleEdgeRun(int wpm, bool loaded, bool realtime, double seconds) {
  Bench b(wpm, realtime);
  Load load(loaded ? gBusyProcesses : 0, static_cast<unsigned>(seconds) + 60);
  const double cpu0 = cpuSeconds();
  const double steal0 = stolenSeconds();
  const Nanos wall0 = b.clock.now();
  const auto edges = paddleRun(b, [&] {
    b.port->status = contactsStatus(true, true);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    b.port->status = contactsStatus(false, false);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the last element and a word space
  });
  // CPU and wall time are those of the whole keyboard-mode run, the waits before and
  // after the squeeze included.
  printRow(wpm, loaded, "paddle", realtime, edges.size(), edgeErrors(edges), cpuSeconds() - cpu0,
           std::chrono::duration<double>(b.clock.now() - wall0).count(), stolenSeconds() - steal0);
}

/// The dit paddle tapped `trials` times, 20 ms each, at odd moments: the time from each
/// closure to the key line going down for it.
Spread paddleLatency(bool realtime, int trials) {
  Bench b(20, realtime);
  std::vector<Nanos> closed;
  const auto edges = paddleRun(b, [&] {
    for (int i = 0; i < trials; ++i) {
      closed.push_back(b.clock.now());
      b.port->status = contactsStatus(true, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      b.port->status = contactsStatus(false, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(600 + i % 7 * 13));  // past the session's end
    }
  });
  std::vector<double> latencies;
  size_t next = 0;
  for (Nanos t : closed) {
    while (next < edges.size() && (edges[next].time < t || edges[next].value != 1)) ++next;
    if (next < edges.size()) latencies.push_back(toMicros(edges[next].time - t));
  }
  return spreadOf(latencies);
}

bool realtimePermitted() {
  if (!platform::enterRealtime()) return false;
  platform::leaveRealtime();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const int trials = argc > 2 ? std::atoi(argv[2]) : 40;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  gBusyProcesses = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : cores;
  const double loadedSeconds = argc > 4 ? std::atof(argv[4]) : seconds;
  std::printf(
      "keying edges: %.0f s of text per idle run, %.0f s per loaded run, %u cores, %u busy processes when "
      "loaded, real-time scheduling %s\n\n",
      seconds, loadedSeconds, cores, gBusyProcesses, realtimePermitted() ? "permitted" : "NOT permitted");
  std::printf(
      "edge error against the ideal timeline [us]; drift = error of the last edge; CPU = process CPU / wall;\n"
      "stolen = processor time the hypervisor took, all processors together\n");
  std::printf("%4s %-6s %-9s %-3s %7s %9s %9s %9s %9s %8s %7s %8s\n", "WPM", "load", "keyer", "rt", "edges", "p50",
              "p99", "max", "drift", "CPU %", "wall s", "stolen s");
  for (int wpm : {20, 40})
    for (bool loaded : {false, true})
      for (bool realtime : {true, false}) {
        const auto edges = edgeRun(wpm, loaded, realtime, loaded ? loadedSeconds : seconds);
        if (realtime) referenceRun(wpm, loaded, edges);
        paddleEdgeRun(wpm, loaded, realtime, loaded ? loadedSeconds : seconds);
      }

  std::printf("\nlatency [us] over %d trials%14s %9s %9s %9s\n", trials, "p50", "p99", "max", "");
  for (bool realtime : {false, true}) {
    const Spread a = abortLatency(realtime, trials);
    std::printf("F1 to key line released, rt %-3s %19.1f %9.1f %9.1f\n", realtime ? "on" : "off", a.p50, a.p99, a.max);
    const Spread k = typedKeyLatency(realtime, false, trials);
    std::printf("typed key to key down,   rt %-3s %19.1f %9.1f %9.1f\n", realtime ? "on" : "off", k.p50, k.p99, k.max);
    const Spread p = paddleLatency(realtime, trials);
    std::printf("paddle closed to key down, rt %-3s %17.1f %9.1f %9.1f\n", realtime ? "on" : "off", p.p50, p.p99,
                p.max);
    std::fflush(stdout);
  }
  const Spread h = typedKeyLatency(true, true, trials);
  std::printf("typed key to key down,   rt held throughout %6.1f %9.1f %9.1f\n", h.p50, h.p99, h.max);
  return 0;
}
