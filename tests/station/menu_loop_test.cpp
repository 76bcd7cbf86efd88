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

}  // namespace
}  // namespace velkar::station
