// Sound notices on row 20: a lost device is said once, on the main screen only and only
// while the sidetone is on; its return is said and then cleared; the sound libraries'
// lines go to the trace, never to the screen.
#include "screen/sound_notice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "screen/main_screen.h"
#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

using std::chrono::milliseconds;

struct NoticeStation {
  testing::TestStation t;
  SoundNotices notices{t.st, nullptr, &t.trace};
  NoticeStation() {
    t.st.state.settings.sidetoneOn = true;
    drawMainScreen(t.st);
  }
  // Moves the clock on and lets the notices look.
  void after(milliseconds d) {
    t.clock.advance(d);
    notices.poll();
  }
  std::string notice() const { return t.row(SoundNotices::kRow).substr(0, SoundNotices::kWidth); }
};

std::string padded(const std::string& s) { return s + std::string(SoundNotices::kWidth - s.size(), ' '); }

TEST(SoundNotices, ALostDeviceIsSaidOnceAndItsReturnForAFewSeconds) {
  NoticeStation n;
  const std::string rows = n.t.row(19) + n.t.row(21);
  n.after(milliseconds(200));
  EXPECT_EQ(padded(""), n.notice());

  n.t.sidetone.troubleText = "sound device lost";
  n.after(milliseconds(200));
  EXPECT_EQ(padded("Sidetone: sound device lost"), n.notice());
  // Redrawn over by the screen, it is not said again while the same trouble lasts.
  n.t.console.screen().putText(SoundNotices::kRow, 1, std::string(80, ' '));
  n.after(milliseconds(200));
  EXPECT_EQ(padded(""), n.notice());

  n.t.sidetone.troubleText = "";
  n.after(milliseconds(200));
  EXPECT_EQ(padded("Sidetone: sound device back"), n.notice());
  n.after(milliseconds(4000));
  EXPECT_EQ(padded("Sidetone: sound device back"), n.notice());
  n.after(milliseconds(1200));
  EXPECT_EQ(padded(""), n.notice());
  EXPECT_EQ(rows, n.t.row(19) + n.t.row(21));  // nothing else was touched

  const auto texts = n.t.traceTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "sound sound device lost"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "sound back"), texts.end());
}

TEST(SoundNotices, WaitsForTheMainScreenAndForTheSidetoneToBeOn) {
  NoticeStation n;
  n.t.st.state.settings.sidetoneOn = false;
  n.t.sidetone.troubleText = "no sound device";
  n.after(milliseconds(200));
  EXPECT_EQ(padded(""), n.notice());  // nobody listens for it

  // Turned on on another screen: said once the main screen is back.
  n.t.st.state.settings.sidetoneOn = true;
  n.t.console.screen().clear();
  n.after(milliseconds(200));
  EXPECT_EQ(std::string(80, ' '), n.t.row(SoundNotices::kRow));
  drawMainScreen(n.t.st);
  n.after(milliseconds(200));
  EXPECT_EQ(padded("Sidetone: no sound device"), n.notice());

  // Turned off and on again (the Sidetone cell): said again after the redraw.
  n.t.st.state.settings.sidetoneOn = false;
  n.after(milliseconds(200));
  n.t.st.state.settings.sidetoneOn = true;
  drawMainScreen(n.t.st);
  n.after(milliseconds(200));
  EXPECT_EQ(padded("Sidetone: no sound device"), n.notice());
}

TEST(SoundNotices, LibraryLinesGoToTheTrace) {
  NoticeStation n;
  platform::StderrCapture capture;
  SoundNotices notices(n.t.st, &capture, &n.t.trace);
  const std::string text = "ALSA lib pcm.c:8570:(snd_pcm_recover) underrun occurred\n";
  ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(2, text.data(), text.size()));
  n.t.clock.advance(milliseconds(200));
  notices.poll();
  capture.release();
  const auto texts = n.t.traceTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "stderr ALSA lib pcm.c:8570:(snd_pcm_recover) underrun occurred"),
            texts.end());
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(std::string::npos, n.t.row(r).find("ALSA")) << r;
}

}  // namespace
}  // namespace velkar::screen
