// The keying daemon driven by scripted datagrams on a virtual clock: what reaches the key
// line and PTT for text, settings and aborts, the answers it sends, and that no datagram
// stops it from keying the next text correctly.
#include "keyer/keyer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <random>
#include <thread>

#include "platform/terminal/console.h"

#include "support/station_fixture.h"

namespace velkar::keyer {
namespace {

using namespace std::chrono_literals;
using platform::Nanos;
using velkar::testing::decodeTrace;
using velkar::testing::edgeIterations;

const std::string E = "\x1b";

/// Datagrams at chosen times; the answers sent back, with their times.
class ScriptedLink final : public Link {
 public:
  struct ScriptEnded {};
  explicit ScriptedLink(platform::VirtualClock& clock) : clock_(clock) {}
  void at(Nanos t, std::string bytes) { script_.push_back({t, std::move(bytes)}); }
  bool receive(std::string& bytes, Peer& from) override {
    if (stopSignalAt != Nanos(0) && clock_.now() >= stopSignalAt) platform::gStopSignal.store(SIGTERM);
    if (script_.empty() || script_.front().first > clock_.now()) return false;
    bytes = std::move(script_.front().second);
    script_.pop_front();
    from.length = 1;
    clock_.advance(costPerDatagram);  // taking one in takes time on a busy machine
    return true;
  }
  void waitForDatagram(Nanos timeout) override {
    if (script_.empty()) throw ScriptEnded{};
    const Nanos until = script_.front().first;
    clock_.sleepUntil(timeout.count() < 0 ? until : std::min(until, clock_.now() + timeout));
  }
  void reply(const Peer&, const std::string& text) override { replies.push_back({clock_.now(), text}); }
  std::vector<std::pair<Nanos, std::string>> replies;
  Nanos costPerDatagram{0};
  Nanos stopSignalAt{0};  // a SIGTERM arrives then (0: none)

 private:
  platform::VirtualClock& clock_;
  std::deque<std::pair<Nanos, std::string>> script_;
};

struct Daemon {
  /// Messages at `level` go to `out`, or to `output` when it is null.
  explicit Daemon(DeviceKind kind = DeviceKind::Null, KeyerSettings startup = {}, OutputQueue* out = nullptr,
                  Verbosity level = Verbosity::Details)
      : messages(out ? out : &output, level),
        keyer(
            hw, link, messages,
            [this](const CwDevice& d) {
              opened.push_back(d.path);
              clock.advance(openTakes);
              return std::make_unique<platform::SimulatedPort>();
            },
            [this](char s) { sounds.push_back(s); }, startup, CwDevice{kind, ""}) {
    // Devices named in the tests are not on this machine: every name resolveDevice takes.
    keyer.setDeviceCheck([](CwDevice&, std::string&) { return true; });
    start = clock.now();
  }
  /// Schedules a datagram `ms` after the start.
  void at(int ms, const std::string& bytes) { link.at(start + std::chrono::milliseconds(ms), bytes); }
  /// Runs until ESC 5 or the end of the script; true when the daemon returned by itself.
  bool run() {
    try {
      keyer.run();
      return true;
    } catch (const ScriptedLink::ScriptEnded&) {
      return false;
    }
  }
  /// Writes to one register, with times.
  std::vector<platform::TraceEvent> writes(int address = kKeyerBase) const {
    return velkar::testing::portWrites(trace, address);
  }
  std::string sent(int wpm = 24) const { return decodeTrace(writes(), 1.2 / wpm); }
  /// Milliseconds from the start to each write of `value` to the data register.
  std::vector<long> timesOf(int value) const {
    std::vector<long> out;
    char want[8];
    std::snprintf(want, sizeof want, "%02X", value);
    for (const auto& e : writes())
      if (e.text.substr(e.text.size() - 2) == want)
        out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(e.time - start).count());
    return out;
  }

  platform::VirtualClock clock;
  platform::PortBus ports;
  velkar::testing::CountingSidetone sidetone;
  platform::MemoryTrace trace;
  platform::Pacer pacer{clock, [this] { keyer.serviceLink(); }, nullptr};
  platform::Hardware hw{clock, ports, sidetone, pacer, "", &trace};
  ScriptedLink link{clock};
  OutputQueue output{1 << 20, [](std::size_t n) { return std::to_string(n) + " dropped\n"; }};
  Messages messages;
  std::vector<std::string> opened;
  Nanos openTakes{0};  // how long opening a device takes
  std::vector<char> sounds;
  Keyer keyer;
  Nanos start;
};

TEST(Keyer, TextIsKeyedWithStandardSpacing) {
  // 24 WPM: a 50 ms unit, 300 iterations; 3-unit character and 7-unit word gaps.
  Daemon d;
  d.at(0, "e ti\r\n");
  EXPECT_FALSE(d.run());
  EXPECT_EQ("E TI", d.sent());
  EXPECT_EQ((std::vector<long>{300, 2100, 900, 900, 300, 300, 300}), edgeIterations(d.writes()));
}

TEST(Keyer, DatagramsQueueBehindWhatIsBeingSent) {
  // One-character datagrams, as a logger's keyboard mode sends them, follow with the
  // character gap only, whenever during the character before they arrive.
  Daemon d;
  d.at(0, "T");
  d.at(10, "E");   // during the dah of T
  d.at(260, "E");  // during the gap after the first E
  EXPECT_FALSE(d.run());
  EXPECT_EQ("TEE", d.sent());
  EXPECT_EQ((std::vector<long>{900, 900, 300, 900, 300}), edgeIterations(d.writes()));
}

TEST(Keyer, SpeedWeightingAndInlineChanges) {
  struct Case {
    const char* name;
    std::vector<std::string> datagrams;
    std::vector<long> spans;
  };
  const Case cases[] = {
      {"ESC 2 sets the speed (30 WPM: 240 iterations)", {E + "2 30", "EE"}, {240, 720, 240}},
      {"ESC 7 50 is weight 1.5", {E + "750", "EE"}, {450, 750, 450}},
      {"ESC 7 -50 is weight 0.5", {E + "7-50", "EE"}, {150, 1050, 150}},
      {"+ raises by 2 WPM from there on (26 WPM: 276)", {"E+E"}, {300, 900, 276}},
      {"- lowers by 2 WPM (22 WPM: 327)", {"E-E"}, {300, 900, 327}},
      {"~ adds half a character gap", {"E~E"}, {300, 1350, 300}},
      {"ESC 0 first, as a logger starts, then text keys normally", {E + "0", "EE"}, {300, 900, 300}},
      {"a bad value is ignored and keying goes on", {E + "2 120", E + "7x", "EE"}, {300, 900, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Daemon d;
    for (const auto& g : c.datagrams) d.at(0, g);
    d.run();
    EXPECT_EQ(c.spans, edgeIterations(d.writes()));
  }
}

TEST(Keyer, ProsignCharactersAndCharactersWithoutCode) {
  // AR BT SK KN SN AS BK keyed as their letters run together (BT reads back as "-",
  // which shares its code); # and @ have no code and take no time at all.
  Daemon d;
  d.at(0, "*=<(!&> #@E");
  d.run();
  EXPECT_EQ("\\AR-\\SK\\KN{...-.}\\AS{-...-.-} E", d.sent());
}

TEST(Keyer, AbortReleasesTheKeyAtOnceEmptiesTheQueueAndAnswersWithBreak) {
  Daemon d;
  d.at(0, E + "hmsg1");
  d.at(0, "TEST TEST");
  d.at(20, E + "4");  // during the dah of T (0-150 ms)
  d.at(500, "E");     // keys normally afterwards
  d.run();
  EXPECT_EQ((std::vector<long>{0, 500}), d.timesOf(1));
  EXPECT_EQ((std::vector<long>{0, 20, 550}), d.timesOf(0));  // start-up, abort, end of E
  EXPECT_EQ((std::vector<std::pair<int, int>>{{800, 50}, {800, 0}, {800, 50}, {800, 0}}), d.sidetone.tones);
  ASSERT_EQ(1u, d.link.replies.size());
  EXPECT_EQ("break\r\n", d.link.replies[0].second);
  EXPECT_EQ(20ms, d.link.replies[0].first - d.start);
}

TEST(Keyer, AnswersOnceTheNextTextIsKeyed) {
  struct Case {
    const char* name;
    std::vector<std::string> datagrams;
    std::vector<std::string> replies;
    long at;
  };
  const Case cases[] = {
      {"ESC h answers after the next text", {E + "h42", "EE"}, {"h42\r\n"}, 400},
      {"also when that text keys nothing", {E + "hx", "\r\n"}, {"hx\r\n"}, 0},
      {"a trailing caret echoes the text", {"ee^"}, {"EE\r\n"}, 400},
      {"no request, no answer", {"EE"}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Daemon d;
    for (const auto& g : c.datagrams) d.at(0, g);
    d.run();
    ASSERT_EQ(c.replies.size(), d.link.replies.size());
    for (size_t i = 0; i < c.replies.size(); ++i) {
      EXPECT_EQ(c.replies[i], d.link.replies[i].second);
      EXPECT_EQ(std::chrono::milliseconds(c.at), d.link.replies[i].first - d.start);
    }
  }
}

TEST(Keyer, WordModeLetsTheTextInProgressFinish) {
  Daemon d;
  d.at(0, E + "6");
  d.at(0, E + "ha");
  d.at(0, "TE");
  d.at(0, E + "hb");
  d.at(0, "TT");
  d.at(20, E + "4");
  d.run();
  EXPECT_EQ("TE", d.sent());
  ASSERT_EQ(2u, d.link.replies.size());
  EXPECT_EQ("break\r\n", d.link.replies[0].second);  // at the abort, for the text dropped
  EXPECT_EQ(20ms, d.link.replies[0].first - d.start);
  EXPECT_EQ("ha\r\n", d.link.replies[1].second);  // once TE is keyed
}

TEST(Keyer, PttGoesOnBeforeTheFirstElementAndOffAfterTheBurst) {
  // PTT is data bit 1 on a serial wiring: 02 PTT alone, 03 with the key down.
  KeyerSettings s;
  s.pttDelayMs = 20;
  Daemon d(DeviceKind::Serial, s);
  d.at(0, "E");
  d.at(100, "E");   // arrives while the first is still keyed: one burst
  d.at(2000, "E");  // a new burst
  d.run();
  // On 20 ms before the first key-down; off after the last character of the burst.
  EXPECT_EQ((std::vector<long>{0, 70, 270, 2000, 2070}), d.timesOf(2));
  EXPECT_EQ((std::vector<long>{20, 220, 2020}), d.timesOf(3));
  EXPECT_EQ((std::vector<long>{0, 420, 2220}), d.timesOf(0));
}

TEST(Keyer, ManualPttAndTune) {
  // ESC a holds PTT whatever the delay; a tune keys for its seconds and an abort ends it.
  Daemon d(DeviceKind::Serial);
  d.at(0, E + "a1");
  d.at(0, E + "c2");
  d.at(3000, E + "c10");
  d.at(4000, E + "4");
  d.at(5000, E + "a0");
  d.run();
  EXPECT_EQ((std::vector<long>{0, 2000, 4000}), d.timesOf(2));
  EXPECT_EQ((std::vector<long>{0, 3000}), d.timesOf(3));
  EXPECT_EQ((std::vector<long>{0, 5000}), d.timesOf(0));
}

TEST(Keyer, ParallelWiringPutsEveryLineOnItsPin) {
  Daemon d(DeviceKind::Parallel);
  d.at(0, E + "e5");  // band 5: pins 2 and 8
  d.at(0, E + "b1");
  d.at(0, E + "a1");
  d.at(0, "E");
  d.at(100, E + "a0");
  d.at(100, E + "b0");
  d.run();
  std::vector<std::string> texts;
  for (const auto& e : d.trace.events)
    if (e.text.rfind("out", 0) == 0) texts.push_back(e.text);
  EXPECT_EQ((std::vector<std::string>{"out 378 00", "out 37A 09", "out 378 41", "out 37A 09", "out 378 41",
                                      "out 37A 0B", "out 378 41", "out 37A 0F", "out 37A 07", "out 37A 0F",
                                      "out 378 41", "out 37A 0B", "out 378 41", "out 37A 09"}),
            texts);
}

TEST(Keyer, NoDatagramStopsItFromKeyingTheNextTextCorrectly) {
  // Random datagrams up to 64 KB, half of them escapes; then a reset, an abort of
  // whatever they queued, and a text that must come out exactly.
  Daemon d;
  std::mt19937 rng(5);
  for (int i = 0; i < 200; ++i) {
    std::string bytes(rng() % 2 ? rng() % 32 : rng() % 65536, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    if (i % 2 == 0 && !bytes.empty()) bytes[0] = '\x1b';
    if (bytes.size() > 1 && bytes[0] == '\x1b' && bytes[1] == '5') bytes[1] = 'z';  // not an exit
    d.at(0, bytes);
  }
  d.at(1000, E + "0");
  d.at(1000, E + "4");
  d.at(2000, "PARIS");
  d.run();
  std::vector<platform::TraceEvent> last;
  for (const auto& e : d.writes())
    if (e.time >= d.start + 2000ms) last.push_back(e);
  EXPECT_EQ("PARIS", decodeTrace(last, 0.05));
  EXPECT_EQ((std::vector<long>{300, 300, 900, 300, 900, 300, 300, 900,  // P
                               300, 300, 900, 900,                      // A
                               300, 300, 900, 300, 300, 900,            // R
                               300, 300, 300, 900,                      // I
                               300, 300, 300, 300, 300}),               // S
            edgeIterations(last));
}

TEST(Keyer, ResetReturnsToTheStartUpSettings) {
  KeyerSettings s;
  s.wpm = 30;
  Daemon d(DeviceKind::Null, s);
  d.at(0, E + "2 12");
  d.at(0, E + "fn");
  d.at(0, E + "0");  // 30 WPM again, and the sound system it started with
  d.at(0, "EE");
  d.run();
  EXPECT_EQ(30, d.keyer.settings().wpm);
  EXPECT_EQ('c', d.keyer.settings().soundSystem);
  EXPECT_EQ((std::vector<char>{'n', 'c'}), d.sounds);
  EXPECT_EQ((std::vector<long>{240, 720, 240}), edgeIterations(d.writes()));
}

TEST(Keyer, ExitAndDeviceChange) {
  Daemon d(DeviceKind::Serial);
  d.at(0, E + "8ttyUSB3");
  d.at(0, E + "8/dev/../etc/passwd");  // not a device: ignored
  d.at(0, E + "8/tmp/ttyX");
  d.at(0, "T");
  d.at(50, E + "5");  // during the dah: the key goes up and the daemon ends
  d.at(60, "E");
  EXPECT_TRUE(d.run());
  EXPECT_EQ((std::vector<std::string>{"/dev/ttyUSB3"}), d.opened);
  EXPECT_EQ((std::vector<long>{0}), d.timesOf(1));
  EXPECT_EQ(50, d.timesOf(0).back());
}

TEST(Keyer, AFloodOfDatagramsNeverHoldsTheKey) {
  // 3000 harmless speed requests from 10 ms on, during the dah of T, each taking 1 ms to
  // take in: the key still goes up on time, each element within the cost of one
  // datagram, and a SIGTERM in the flood releases the key as quickly.
  struct Case {
    const char* name;
    long stopAtMs;  // 0: no signal
  };
  for (const Case& c : {Case{"the text comes out on time", 0}, Case{"SIGTERM in the flood", 100}}) {
    SCOPED_TRACE(c.name);
    Daemon d;
    d.link.costPerDatagram = 1ms;
    if (c.stopAtMs) d.link.stopSignalAt = d.start + std::chrono::milliseconds(c.stopAtMs);
    d.at(0, "TE");
    for (int i = 0; i < 3000; ++i) d.at(10, E + "2 24");
    d.run();
    platform::gStopSignal.store(0);
    const std::vector<long> spans = edgeIterations(d.writes());
    if (c.stopAtMs) {
      // Key down at 0, up by the signal, within one datagram's time.
      EXPECT_EQ(1u, d.timesOf(1).size());
      for (long t : d.timesOf(0)) EXPECT_LE(t, c.stopAtMs + 1);
      continue;
    }
    const std::vector<long> ideal = {900, 900, 300};
    ASSERT_EQ(ideal.size(), spans.size());
    for (size_t i = 0; i < ideal.size(); ++i) EXPECT_NEAR(ideal[i], spans[i], 6) << "span " << i;  // 1 ms
  }
}

TEST(Keyer, AStalledMessageOutputNeverHoldsTheKey) {
  // -n with an output nobody reads: the pipe is full before the daemon starts, and 40
  // bad requests during the dah of T each want a warning written. The key goes up on
  // time, the warnings that do not fit are dropped and counted, and the count is written
  // once the output moves again.
  int pipeFds[2];
  ASSERT_EQ(0, pipe2(pipeFds, O_CLOEXEC));
  fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(pipeFds[1], block.data(), block.size()) > 0) {}
  fcntl(pipeFds[1], F_SETFL, 0);  // blocking again, as a terminal or a pipe is
  auto drain = [&] {
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
  };
  std::string written;
  {
    OutputQueue stalled(512, [](std::size_t n) { return "velkar-keyer: " + std::to_string(n) + " dropped\n"; });
    stalled.startWriter(pipeFds[1]);
    Daemon d(DeviceKind::Null, {}, &stalled, Verbosity::Warnings);
    d.at(0, "T");
    for (int i = 0; i < 40; ++i) d.at(20, E + "2 fast");
    // Should the keying block on the pipe, this ends the wait so the test can fail.
    std::atomic<bool> finished{false}, rescued{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 600 && !finished; ++i) std::this_thread::sleep_for(50ms);
      if (!finished) {
        rescued = true;
        drain();
      }
    });
    try {
      d.keyer.run();
    } catch (const ScriptedLink::ScriptEnded&) {}
    finished = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "keying waited for the output";
    EXPECT_EQ((std::vector<long>{0, 150}), d.timesOf(0));
    EXPECT_GT(stalled.dropped(), 0u);
    written = drain();  // the output moves again; the writer finishes as the queue goes
  }
  written += [&] {
    std::string rest;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) rest.append(buf, static_cast<size_t>(n));
    return rest;
  }();
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_NE(std::string::npos, written.find("speed: not a number"));
  EXPECT_NE(std::string::npos, written.find(" dropped\n"));
}

TEST(Keyer, TheQueueIsBoundedAndSaysWhatItDropped) {
  // Two texts of 8000 characters: what fits is keyed, the rest is dropped with a warning.
  Daemon d;
  d.at(0, std::string(8000, 'E'));
  d.at(0, std::string(8000, 'E'));
  d.run();
  EXPECT_EQ(Keyer::kMaxQueued, d.timesOf(1).size());
  EXPECT_NE(std::string::npos,
            d.output.take().find("the queue is full: " + std::to_string(16000 - Keyer::kMaxQueued) + " of 8000"));
}

TEST(Keyer, TunesNeverMakeMoreThanTenSecondsOfCarrier) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> datagrams;  // [ms], bytes
    std::vector<long> downs, ups;                        // [ms]
  };
  const Case cases[] = {
      {"tunes queued behind each other are one carrier", {{0, "c3"}, {0, "c3"}, {0, "c3"}}, {0}, {0, 9000}},
      {"and end at 10 s", {{0, "c3"}, {0, "c3"}, {0, "c3"}, {0, "c3"}}, {0}, {0, 10000}},
      {"a tune during a tune", {{0, "c10"}, {5000, "c10"}}, {0}, {0, 10000}},
      {"a tune just after 10 s continues the carrier: refused", {{0, "c10"}, {10000, "c5"}}, {0}, {0, 10000}},
      {"after a rest a new carrier", {{0, "c10"}, {11000, "c5"}}, {0, 11000}, {0, 10000, 16000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Daemon d(DeviceKind::Serial);
    for (const auto& [ms, bytes] : c.datagrams) d.at(ms, E + bytes);
    d.run();
    EXPECT_EQ(c.downs, d.timesOf(1));
    EXPECT_EQ(c.ups, d.timesOf(0));
  }
}

TEST(Keyer, ADeviceChangeReleasesTheOldKeyBeforeOpening) {
  // ESC 8 during the dah of T, to a device that takes a second to open: the old key goes
  // up at once, not when the new device is open.
  Daemon d(DeviceKind::Serial);
  d.openTakes = 1s;
  d.at(0, "T");
  d.at(20, E + "8ttyUSB0");
  EXPECT_FALSE(d.run());
  EXPECT_EQ((std::vector<std::string>{"/dev/ttyUSB0"}), d.opened);
  EXPECT_EQ((std::vector<long>{0}), d.timesOf(1));
  EXPECT_EQ(20, d.timesOf(0).at(1));
}

TEST(Keyer, MessagesQuoteOnlyAShortEscapedPartOfABadValue) {
  Daemon d;
  const std::string big(65536, '\x01');
  d.at(0, E + "2" + big);
  d.at(0, E + "f" + big);
  d.at(0, E + "8/dev/" + std::string(65536, 'a'));
  d.at(0, E + "h" + big);
  d.at(0, std::string(65536, 'x'));
  d.at(0, E + "4");
  d.run();
  const std::string out = d.output.take();
  ASSERT_FALSE(out.empty());
  size_t lines = 0;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    const std::string line = out.substr(at, end - at);
    EXPECT_LT(line.size(), 256u) << line.substr(0, 100);
    for (unsigned char ch : line) EXPECT_TRUE(ch >= 32 && ch < 127) << line.substr(0, 200);
  }
  EXPECT_GE(lines, 6u);
  EXPECT_NE(std::string::npos, out.find("\\x01\\x01"));
}

TEST(Keyer, IdleLooksComeEveryHalfSecondWhileWantedAndDelayNoText) {
  // The sound stream's look: every half second while idle and asked for, once per idle
  // spell when not; a text is keyed the moment it comes either way.
  Daemon d;
  std::vector<long> looks;
  d.keyer.setIdleLook([&] {
    looks.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d.clock.now() - d.start).count());
    return looks.back() < 1000;
  });
  d.at(1234, "e");
  d.at(3000, "e");
  EXPECT_FALSE(d.run());
  EXPECT_EQ((std::vector<long>{1234, 3000}), d.timesOf(1));
  ASSERT_EQ(5u, looks.size());
  EXPECT_EQ((std::vector<long>{0, 500, 1000}), std::vector<long>(looks.begin(), looks.begin() + 3));
  EXPECT_GT(looks[3], 1234);
  EXPECT_LT(looks[3], 1500);
  EXPECT_GT(looks[4], 3000);
  EXPECT_LT(looks[4], 3300);
}

}  // namespace
}  // namespace velkar::keyer
