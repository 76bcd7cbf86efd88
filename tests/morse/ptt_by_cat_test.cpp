// PTT by CAT through Debian's rigctld with the dummy rig: up before the first key-down of
// a text, still up at its last key-up, down a word gap later, and down at once when the
// station releases everything (the way out of every signal, Ctrl+Z and QUIT).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "morse/sender.h"
#include "morse/timing.h"
#include "support/rigctld.h"
#include "support/station_fixture.h"

namespace velkar::morse {
namespace {

using testing::eventually;
using testing::Rigctld;
using testing::TestStation;

/// The key line, which asks the rig for its PTT at every write to the data register.
class PttProbePort final : public platform::PortBackend {
 public:
  explicit PttProbePort(const Rigctld& rigctld) : rigctld_(rigctld) {}
  void write(int offset, std::uint8_t value) override {
    if (offset == 0) seen.push_back(std::to_string(value & 1) + " ptt " + rigctld_.rigctl("t"));
  }
  std::uint8_t read(int) override { return 0xE0; }
  void release() override {}
  std::string describe() const override { return "probe"; }
  std::vector<std::string> seen;  // "1 ptt 1": key down while the rig said PTT on

 private:
  const Rigctld& rigctld_;
};

class PttByCat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::rigLibrary().empty()) GTEST_SKIP() << "built without Hamlib";
    if (!Rigctld::installed()) GTEST_SKIP() << "rigctld is not installed";
    rigctld.emplace();
    ASSERT_TRUE(rigctld->running());
    std::string error;
    auto backend = platform::makeHamlibRig(*platform::parseRigAddress(rigctld->rigOption(), error), true, error);
    ASSERT_NE(nullptr, backend) << error;
    rig.emplace(std::move(backend));
    ASSERT_EQ("", rig->waitOpen(std::chrono::seconds(10)));
    auto port = std::make_unique<PttProbePort>(*rigctld);
    probe = port.get();
    t.ports.bind(0x378, std::move(port));
    t.hw.attachRig(&*rig, true);
  }
  void TearDown() override { t.hw.attachRig(nullptr, false); }

  void send(const std::string& text) {
    t.fromNow();
    ASSERT_TRUE(t.run([&](core::Station& st) {
      st.state.sendBuffer = text;
      sendText(st);
    }));
  }

  std::optional<Rigctld> rigctld;
  std::optional<platform::Rig> rig;
  TestStation t;
  PttProbePort* probe = nullptr;
};

TEST_F(PttByCat, UpBeforeTheFirstKeyDownDownAfterTheLastKeyUp) {
  ASSERT_EQ("0", rigctld->rigctl("t"));
  send("TE");
  const std::vector<std::string> expected = {"1 ptt 1", "0 ptt 1", "1 ptt 1", "0 ptt 1"};
  EXPECT_EQ(expected, probe->seen);
  // The station saw the rig take PTT before it keyed.
  const auto trace = t.traceTexts();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ("ptt 1", trace.front());
  // The hang time (a word gap at 14 WPM, 0.6 s) runs out on the real clock.
  EXPECT_TRUE(eventually([&] { return rigctld->rigctl("t") == "0"; }));
}

TEST_F(PttByCat, HeldForTheHangTimeAndDroppedAtOnceOnRelease) {
  // At 5 WPM the hang time is 1.7 s, ample for a look at the rig on a loaded machine.
  t.st.state.settings.speedWpm = 5;
  send("E");
  EXPECT_EQ("1", rigctld->rigctl("t"));  // the text is over, the transmitter stays switched over
  // What every way out does: PTT is down when releaseAll returns, not a hang time later.
  t.hw.releaseAll();
  EXPECT_EQ("0", rigctld->rigctl("t"));
}

}  // namespace
}  // namespace velkar::morse
