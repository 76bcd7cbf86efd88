// The station's menu loop over the commands that reach beyond one screen.
#include "station/menu_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/station_fixture.h"

namespace velkar::station {
namespace {

using testing::TestStation;

TEST(MenuLoop, CalibrateSpeedRecalibratesAndEndsLikeStartUp) {
  TestStation t;
  auto& s = t.st.state;
  s.settings.delayCount = 7321;  // a stored result
  s.screen.selectedCell = 2;     // OPTIONS
  s.contact.callCheckPending = true;
  t.press("ENTER");
  t.press("c");
  EXPECT_FALSE(t.run([](core::Station& st) { runMenu(st); }));  // waits on the main screen
  EXPECT_EQ(14, s.screen.selectedCell);
  EXPECT_FALSE(s.contact.callCheckPending);
  EXPECT_NE(7321, s.settings.delayCount);
  // The calibration ran (it keys the status register, so the transmitter stays up) and
  // left the port as it was; the main screen is drawn again.
  const auto texts = t.traceTexts();
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "out 379 01"));
  EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), "out 378 01"));
  EXPECT_EQ(888, s.settings.portBase);
  EXPECT_EQ("VELKAR MORSE PROGRAM Ver. 3.A  (Linux)", t.trimmedRow(1).substr(20, 38));
}

TEST(MenuLoop, ThePaddleKeysInKeyboardModeOnly) {
  // The dit paddle held for two seconds on the main screen and in the Speed editor keys
  // nothing; tapped in keyboard mode it keys one dit.
  using namespace std::chrono_literals;
  TestStation t;
  platform::PaddleSetup setup;
  ASSERT_EQ("", platform::parsePaddleOption("pp", setup));
  t.hw.setPaddle(setup);
  const platform::Nanos start = t.clock.now();
  t.ports.simulated(0x378)->statusLines = [&] {
    const auto at = t.clock.now() - start;
    const bool dit = at < 2s || (at >= 3s && at < 3s + 30ms);
    return platform::statusWith(platform::SimulatedPort::kIdleStatus, setup, {dit, false});
  };
  t.press("RIGHT");  // Working -> Speed
  t.pause(300ms);
  t.press("ENTER");  // the Speed editor
  t.pause(300ms);
  t.type("20");
  t.press("ENTER");
  t.pause(300ms);
  t.press("LEFT");
  t.pause(1200ms);
  t.press("LEFT");  // onto Keyboard, after the paddle was let go
  t.pause(1500ms);
  t.press("UP");
  EXPECT_FALSE(t.run([](core::Station& st) { runMenu(st); }));
  const auto edges = t.keyEdges();
  ASSERT_EQ(2u, edges.size());
  EXPECT_GE(edges[0].time - start, 3s);
  EXPECT_EQ(20, t.st.state.settings.speedWpm);
}

}  // namespace
}  // namespace velkar::station
