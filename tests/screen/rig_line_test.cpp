// A rig through Debian's rigctld with the dummy rig: its frequency and mode on row 20 in
// keyboard mode, its band in the pending QSO when F12 is pressed, and a rigctld that ends
// mid-session: one note, the station goes on, F12 writes "?", and the frequency comes
// back with rigctld.
#include "screen/rig_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "logbook/log_fixture.h"
#include "screen/keyboard_mode.h"
#include "support/rigctld.h"
#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

using testing::eventually;
using testing::Rigctld;
using testing::TestStation;

class RigLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (platform::rigLibrary().empty()) GTEST_SKIP() << "built without Hamlib";
    if (!Rigctld::installed()) GTEST_SKIP() << "rigctld is not installed";
    rigctld.emplace();
    ASSERT_TRUE(rigctld->running());
    std::string error;
    const auto address = platform::parseRigAddress(rigctld->rigOption(), error);
    ASSERT_TRUE(address) << error;
    auto backend = platform::makeHamlibRig(*address, false, error);
    ASSERT_NE(nullptr, backend) << error;
    rig.emplace(std::move(backend), std::chrono::milliseconds(100), std::chrono::milliseconds(200));
    ASSERT_EQ("", rig->waitOpen(std::chrono::seconds(10)));
    t.hw.attachRig(&*rig, false);
    t.st.state.contact.workedCall = "W1AW ";
  }
  void TearDown() override { t.hw.attachRig(nullptr, false); }

  /// Tunes the dummy rig and waits until the station has read it.
  void tune(double hz, const char* mode) {
    rigctld->rigctl("F " + std::to_string(static_cast<long long>(hz)) + " M " + mode + " 500");
    ASSERT_TRUE(eventually([&] { return rig->status().hz == hz && rig->status().mode == mode; }))
        << "the rig reads " << rig->status().hz << " " << rig->status().mode;
  }

  /// Keyboard mode with F12 pressed, left running; the pending QSOs afterwards.
  std::vector<core::LogRecord> logQsoInKeyboardMode() {
    t.fromNow();
    t.press("F12");
    t.pause(std::chrono::seconds(2));  // row 20 drawn again meanwhile
    t.run([](core::Station& st) { keyboardMode(st); });
    return core::fileExists("temp.dat") ? testing::readLog("temp.dat") : std::vector<core::LogRecord>{};
  }

  std::optional<Rigctld> rigctld;
  std::optional<platform::Rig> rig;
  TestStation t;
};

TEST_F(RigLine, FrequencyOnRow20AndTheBandIntoTheLog) {
  struct Case {
    double hz;
    const char* mode;
    const char* row20;
    const char* band;
  };
  const Case cases[] = {
      {7'025'000, "CW", "7.025.00 CW", "40M"},
      {14'025'300, "CW", "14.025.30 CW", "20M"},
      {5'000'000, "USB", "5.000.00 USB", "?"},
  };
  size_t logged = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row20);
    tune(c.hz, c.mode);
    const auto pending = logQsoInKeyboardMode();
    ASSERT_EQ(++logged, pending.size());
    EXPECT_EQ(c.band, pending.back().band);
    EXPECT_EQ(c.row20, t.trimmedRow(20));
    EXPECT_EQ(c.row20, t.trimmedRow(20).substr(0, kRigLineWidth));
  }
  // Rows 1 to 19 are the main screen's; leaving keyboard mode blanks the rig line.
  t.fromNow();
  t.press("UP");
  t.run([](core::Station& st) { keyboardMode(st); });
  EXPECT_EQ("", t.trimmedRow(20));
}

TEST_F(RigLine, RigctldEndsAndReturns) {
  tune(7'025'000, "CW");
  rigctld->stop();
  ASSERT_TRUE(eventually([&] { return rig->status().state == platform::RigStatus::State::Lost; }));
  const auto pending = logQsoInKeyboardMode();  // the station goes on
  ASSERT_EQ(1u, pending.size());
  EXPECT_EQ("?", pending[0].band);
  const std::string note = t.trimmedRow(20);
  EXPECT_EQ(0u, note.find("rig not answering (")) << note;
  // Once: the note stays as it is while rigctld is away, it does not blink or repeat.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  logQsoInKeyboardMode();
  EXPECT_EQ(note, t.trimmedRow(20));

  ASSERT_TRUE(rigctld->start());
  tune(14'025'000, "CW");
  ASSERT_EQ(3u, logQsoInKeyboardMode().size());
  EXPECT_EQ("20M", testing::readLog("temp.dat").back().band);
  EXPECT_EQ("14.025.00 CW", t.trimmedRow(20));
}

TEST_F(RigLine, ASidetoneNoticeKeepsItsPlace) {
  tune(7'025'000, "CW");
  t.st.screen().putText(kRigLineRow, 1, "Sidetone: sound device lost");
  logQsoInKeyboardMode();
  EXPECT_EQ("Sidetone: sound device lost", t.trimmedRow(20));
  t.st.screen().putText(kRigLineRow, 1, std::string(80, ' '));  // the notice has gone
  logQsoInKeyboardMode();
  EXPECT_EQ("7.025.00 CW", t.trimmedRow(20));
}

TEST(RigLineWithoutRig, NothingOnRow20) {
  TestStation t;
  t.press("F12");
  t.pause(std::chrono::seconds(2));
  t.run([](core::Station& st) { keyboardMode(st); });
  EXPECT_EQ("", t.trimmedRow(20));
}

}  // namespace
}  // namespace velkar::screen
