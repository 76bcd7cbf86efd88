// Receive from audio on the station: F9 decodes the input into the text window after the
// banner, row 20's right part shows what is heard (and nothing once the signal has gone)
// while the rest of the row is left alone, F1 clears the window and what it held is not drawn
// again, and a key ends receive with the window and the half row blank.
#include "screen/receive_status.h"

#include <gtest/gtest.h>

#include "receive/keygen.h"
#include "receive/sampler.h"
#include "screen/keyboard_mode.h"
#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

// Audio in memory, due as the clock moves, as a recording is; silence after its end.
class MemoryInput final : public platform::AudioInput {
 public:
  MemoryInput(std::vector<float> samples, int rate) : samples_(std::move(samples)), rate_(rate) {}
  int sampleRate() const override { return rate_; }
  void restart(platform::Nanos now) override {
    start_ = now;
    given_ = 0;
  }
  std::size_t take(platform::Nanos now, float* out, std::size_t max) override {
    const auto due = static_cast<std::size_t>((now - start_).count() * rate_ / 1000000000LL);
    std::size_t n = 0;
    for (; n < max && given_ < due; ++n, ++given_) out[n] = given_ < samples_.size() ? samples_[given_] : 0.0f;
    return n;
  }
  std::string describe() const override { return "memory"; }

 private:
  std::vector<float> samples_;
  int rate_;
  platform::Nanos start_{0};
  std::size_t given_ = 0;
};

std::vector<float> keyedAudio(const std::string& text, double wpm, double pitch) {
  receive::KeygenSettings k;
  k.wpm = wpm;
  k.tailMs = 300;
  receive::AudioSettings a;
  a.pitchHz = pitch;
  a.snrDb = 10;
  return receive::renderAudio(receive::generateWaveform(text, k), a, 3);
}

std::string windowText(const testing::TestStation& t) {
  std::string all;
  for (int r = 21; r <= 25; ++r) all += t.row(r);
  while (!all.empty() && all.back() == ' ') all.pop_back();
  return all;
}

TEST(ReceiveFromAudio, TheWindowAndRowTwenty) {
  testing::TestStation t;
  t.st.state.settings.sidetoneHz = 650;  // the pitch the receiver is given, searched within 50 Hz
  const std::string text = "CQ CQ DE N0CALL/P N0CALL/P K";
  const std::vector<float> audio = keyedAudio(text, 27, 680);
  MemoryInput input(audio, 8000);
  attachAudioReceiver(t.st, input, 0, false);
  std::string heard, afterwards, shown;
  t.press("F9");
  t.pause(std::chrono::milliseconds(static_cast<long long>(audio.size() / 8) + 3000));  // and 3 s of silence
  t.press("Q");
  t.pause(std::chrono::milliseconds(100));
  t.press("UP");
  EXPECT_TRUE(t.run([&](core::Station& st) {
    st.screen().putText(20, 1, "14.025.00 USB");  // another's figures on the left half
    st.state.receive.fromAudio = [inner = st.state.receive.fromAudio, &t, &heard, &afterwards,
                                  &shown](const receive::PrintObserver& observer) {
      inner([&](char c) {
        if (observer) observer(c);
        shown = windowText(t);
        if (t.row(20).find("WPM") != std::string::npos) heard = t.row(20);
      });
      afterwards = t.row(20);
    };
    keyboardMode(st);
  }));
  EXPECT_EQ("RECEIVE: " + text, shown);
  EXPECT_EQ("14.025.00 USB", heard.substr(0, 13));
  const std::string right = heard.substr(50);
  EXPECT_EQ(30u, right.size());
  EXPECT_EQ("680 Hz  SNR", right.substr(right.find_first_not_of(' '), 11)) << heard;
  EXPECT_EQ(" 27 WPM", right.substr(23)) << heard;
  // By the key, seconds after the signal ended, nothing is heard: no figures.
  EXPECT_EQ("14.025.00 USB" + std::string(67, ' '), afterwards);
  EXPECT_EQ("14.025.00 USB" + std::string(67, ' '), t.row(20));
  EXPECT_EQ("", windowText(t));
}

TEST(ReceiveFromAudio, FOneClearsTheWindowForGood) {
  testing::TestStation t;
  MemoryInput input(keyedAudio("TEST TEST DE K1ABC K1ABC K1ABC K", 20, 700), 8000);
  attachAudioReceiver(t.st, input, 700, false);
  std::string before, after;
  t.press("F9");
  t.pause(std::chrono::milliseconds(5500));
  t.press("F1");
  t.pause(std::chrono::seconds(6));
  t.press("Q");
  t.pause(std::chrono::milliseconds(100));
  t.press("UP");
  EXPECT_TRUE(t.run([&](core::Station& st) {
    st.state.receive.fromAudio = [inner = st.state.receive.fromAudio, &t, &after](const receive::PrintObserver& o) {
      inner([&](char c) {
        if (o) o(c);
        after = windowText(t);
      });
    };
    keyboardMode(st);
  }));
  // What was received before F1 is gone; what came after starts the window.
  EXPECT_EQ(std::string::npos, after.find("RECEIVE")) << after;
  EXPECT_EQ(std::string::npos, after.find("TEST")) << after;
  EXPECT_NE(std::string::npos, after.find("K1ABC K")) << after;
  EXPECT_EQ(0u, after.find_first_not_of(' ')) << after;
}

}  // namespace
}  // namespace velkar::screen
