// The options screen's keys, and tuning: keyed until any key, no sidetone, released on
// every way out.
#include "settings/options_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/terminal/signals.h"
#include "support/station_fixture.h"

namespace velkar::settings {
namespace {

using namespace std::chrono_literals;
using testing::TestStation;

TEST(OptionsScreen, ScreenAndIgnoredKeys) {
  // Keys other than Q, T, L and C leave the menu waiting on the screen.
  TestStation t;
  for (const char* k : {"UP", "ENTER", "X", "F2", "1"}) t.press(k);
  EXPECT_FALSE(t.run([](core::Station& st) { showOptions(st); }));
  EXPECT_EQ("MISCELLANEOUS OPTIONS", t.trimmedRow(7).substr(29));
  EXPECT_EQ("<T>une Transmitter", t.trimmedRow(10).substr(28));
  EXPECT_EQ("<L>ogging Functions", t.trimmedRow(12).substr(28));
  EXPECT_EQ("<C>alibrate Speed", t.trimmedRow(14).substr(28));
  EXPECT_EQ("Key desired option or <Q> to quit....", t.trimmedRow(17).substr(21));
  EXPECT_TRUE(t.traceTexts().empty());
}

TEST(OptionsScreen, LowerCaseQuitChangesNothing) {
  TestStation t;
  t.press("q");
  core::After after = core::After::Stay;
  ASSERT_TRUE(t.run([&](core::Station& st) { after = showOptions(st); }));
  EXPECT_EQ(core::After::Redraw, after);
  EXPECT_TRUE(t.traceTexts().empty());
}

TEST(OptionsScreen, CalibrateAsksTheStationToRecalibrate) {
  // The calibration itself runs in the menu loop (station tests); the screen only asks.
  TestStation t;
  t.st.state.settings.delayCount = 7321;
  t.press("c");
  core::After after = core::After::Stay;
  ASSERT_TRUE(t.run([&](core::Station& st) { after = showOptions(st); }));
  EXPECT_EQ(core::After::Recalibrate, after);
  EXPECT_EQ(7321, t.st.state.settings.delayCount);
  EXPECT_TRUE(t.traceTexts().empty());
}

TEST(TuneTransmitter, KeyedUntilAnyKeyWithNoSidetoneAndNoTimeLimit) {
  TestStation t;
  t.st.state.settings.sidetoneOn = true;
  t.press("t");
  t.pause(20min);
  t.press("F5");  // a function key ends it and does nothing else
  core::After after = core::After::Stay;
  ASSERT_TRUE(t.run([&](core::Station& st) { after = showOptions(st); }));
  EXPECT_EQ(core::After::Redraw, after);
  EXPECT_EQ((std::vector<std::string>{"out 378 01", "out 378 00"}), t.traceTexts());
  EXPECT_TRUE(t.sidetone.tones.empty());
  const auto edges = t.keyEdges();
  EXPECT_GE(edges[1].time - edges[0].time, 20min);
  EXPECT_EQ("KEY TRANSMITTER", t.trimmedRow(7).substr(32));
  EXPECT_EQ("Hit any key to return to Main Menu....", t.trimmedRow(10).substr(20));
}

TEST(TuneTransmitter, ReleasedWhenTheWaitIsCutShort) {
  // The script ends while the line is keyed (as a stop signal would end it): the line
  // is written up on the way out, on the port in use.
  TestStation t;
  t.st.state.settings.portBase = 632;
  EXPECT_FALSE(t.run([](core::Station& st) { tuneTransmitter(st); }));
  EXPECT_EQ((std::vector<std::string>{"out 278 01", "out 278 00"}), t.traceTexts());
}

TEST(TuneTransmitter, AStopReleasesTheLineAndEndsTheTune) {
  // Ctrl+Z while tuning: the stop releases the line; once the program runs again the tune
  // is over as if a key had been pressed, and the line is not keyed again.
  TestStation t;
  t.console.onStop([&t](bool) { t.hw.releaseAll(); });
  platform::gStopRequested.store(true);
  EXPECT_TRUE(t.run([](core::Station& st) { tuneTransmitter(st); }));
  EXPECT_EQ((std::vector<std::string>{"out 378 01", "out 378 00", "out 378 00"}), t.traceTexts());
}

}  // namespace
}  // namespace velkar::settings
