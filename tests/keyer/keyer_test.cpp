// The keying daemon driven by scripted datagrams on a virtual clock: what reaches the key
// line and PTT for text, settings and aborts, the answers it sends, and that no datagram
// stops it from keying the next text correctly.
#include "keyer/keyer.h"

#include <gtest/gtest.h>

#include <random>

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
    if (script_.empty() || script_.front().first > clock_.now()) return false;
    bytes = std::move(script_.front().second);
    script_.pop_front();
    from.length = 1;
    return true;
  }
  void waitForDatagram() override {
    if (script_.empty()) throw ScriptEnded{};
    clock_.sleepUntil(script_.front().first);
  }
  void reply(const Peer&, const std::string& text) override { replies.push_back({clock_.now(), text}); }
  std::vector<std::pair<Nanos, std::string>> replies;

 private:
  platform::VirtualClock& clock_;
  std::deque<std::pair<Nanos, std::string>> script_;
};

struct Daemon {
  explicit Daemon(DeviceKind kind = DeviceKind::Null, KeyerSettings startup = {})
      : keyer(
            hw, link, messages,
            [this](const CwDevice& d) {
              opened.push_back(d.path);
              return std::make_unique<platform::SimulatedPort>();
            },
            [this](char s) { sounds.push_back(s); }, startup, CwDevice{kind, ""}) {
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
  Messages messages{nullptr, Verbosity::None};
  std::vector<std::string> opened;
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

}  // namespace
}  // namespace velkar::keyer
