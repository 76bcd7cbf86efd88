// Receive on the station: F9 decodes the source the station was started with into the
// text window after the banner. From audio, row 20's right part shows what is heard (and
// nothing once the signal has gone), F1 clears the window and what it held is not drawn
// again, and a key ends receive with the window and the half row blank. Whatever the
// source, columns 1-50 of row 20 stay the rig line's and the sound notices'. A replayed key
// line stands in for a simulated port's line only.
#include "screen/station_receive.h"

#include <gtest/gtest.h>

#include "keygen/keygen.h"
#include "screen/keyboard_mode.h"
#include "screen/main_screen.h"
#include "screen/sound_notice.h"
#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

// Audio in memory, due as the clock moves, as a recording is; silence after its end.
// `onTake` is called at each take: at every pass of the receive loop.
class MemoryInput final : public platform::AudioInput {
 public:
  MemoryInput(std::vector<float> samples, int rate) : samples_(std::move(samples)), rate_(rate) {}
  int sampleRate() const override { return rate_; }
  void restart(platform::Nanos now) override {
    start_ = now;
    given_ = 0;
  }
  std::size_t take(platform::Nanos now, float* out, std::size_t max) override {
    if (onTake) onTake();
    const auto due = static_cast<std::size_t>((now - start_).count() * rate_ / 1000000000LL);
    std::size_t n = 0;
    for (; n < max && given_ < due; ++n, ++given_) out[n] = given_ < samples_.size() ? samples_[given_] : 0.0f;
    return n;
  }
  std::string describe() const override { return "memory"; }
  std::function<void()> onTake;

 private:
  std::vector<float> samples_;
  int rate_;
  platform::Nanos start_{0};
  std::size_t given_ = 0;
};

std::vector<float> keyedAudio(const std::string& text, double wpm, double pitch) {
  keygen::KeygenSettings k;
  k.wpm = wpm;
  k.tailMs = 300;
  keygen::AudioSettings a;
  a.pitchHz = pitch;
  a.snrDb = 10;
  return keygen::renderAudio(keygen::generateWaveform(text, k), a, 3);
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
  t.hw.setReceiveInput({nullptr, &input, 0, false});
  std::string heard, afterwards, shown;
  input.onTake = [&] {
    shown = windowText(t);
    if (t.row(20).find("WPM") != std::string::npos) heard = t.row(20);
    afterwards = t.row(20);
  };
  t.press("F9");
  t.pause(std::chrono::milliseconds(static_cast<long long>(audio.size() / 8) + 3000));  // and 3 s of silence
  t.press("Q");
  t.pause(std::chrono::milliseconds(100));
  t.press("UP");
  EXPECT_TRUE(t.run([&](core::Station& st) {
    st.screen().putText(20, 1, "14.025.00 USB");  // another's figures on the left half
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
  t.hw.setReceiveInput({nullptr, &input, 700, false});
  std::string after;
  input.onTake = [&] { after = windowText(t); };
  t.press("F9");
  t.pause(std::chrono::milliseconds(5500));
  t.press("F1");
  t.pause(std::chrono::seconds(6));
  t.press("Q");
  t.pause(std::chrono::milliseconds(100));
  t.press("UP");
  EXPECT_TRUE(t.run([&](core::Station& st) { keyboardMode(st); }));
  // What was received before F1 is gone; what came after starts the window.
  EXPECT_EQ(std::string::npos, after.find("RECEIVE")) << after;
  EXPECT_EQ(std::string::npos, after.find("TEST")) << after;
  EXPECT_NE(std::string::npos, after.find("K1ABC K")) << after;
  EXPECT_EQ(0u, after.find_first_not_of(' ')) << after;
}

TEST(ReceiveRowTwenty, ColumnsOneToFiftyAreLeftToTheRigLineAndTheNotices) {
  // A sound notice that comes while F9 runs is shown beside the receive status, and both
  // the rig's figures before it and the notice stay put whatever receive draws.
  const std::string text = "CQ CQ DE K1ABC K1ABC K";
  for (const bool audio : {true, false}) {
    SCOPED_TRACE(audio ? "from audio" : "from the key line");
    testing::TestStation t;
    drawMainScreen(t.st);
    t.st.state.settings.sidetoneOn = true;
    MemoryInput input(keyedAudio(text, 20, 700), 8000);
    keygen::KeygenSettings keying;
    keying.wpm = 14;
    platform::WaveformReplay replay(t.clock, keygen::generateWaveform(text, keying));
    t.hw.setReceiveInput(audio ? platform::ReceiveInput{nullptr, &input, 700, false} : platform::ReceiveInput{&replay});
    SoundNotices notices(t.st, nullptr, nullptr);
    const std::string rig = std::string("14.025.00 USB") + std::string(37, ' ');
    const std::string notice = "Sidetone: sound device lost" + std::string(23, ' ');
    platform::Nanos lostAt{-1};
    std::vector<std::string> rows;  // row 20 at each look once receive has started
    t.console.afterEvents([&] {
      if (lostAt.count() >= 0 && t.clock.now() >= lostAt) t.sidetone.troubleText = "sound device lost";
      notices.poll();
      if (lostAt.count() >= 0) rows.push_back(t.row(20));
    });
    t.press("F9");
    t.pause(std::chrono::seconds(12));
    t.press("Q");
    t.pause(std::chrono::milliseconds(100));
    t.press("UP");
    EXPECT_TRUE(t.run([&](core::Station& st) {
      st.screen().putText(20, 1, rig);
      lostAt = t.clock.now() + std::chrono::seconds(2);
      keyboardMode(st);
    }));
    ASSERT_FALSE(rows.empty());
    bool noticeSeen = false, bothSeen = false;
    for (const std::string& row : rows) {
      const std::string left = row.substr(0, 50);
      if (left == notice) noticeSeen = true;
      EXPECT_EQ(noticeSeen ? notice : rig, left) << row;
      if (noticeSeen && row.find("WPM") != std::string::npos) bothSeen = true;
    }
    EXPECT_TRUE(noticeSeen);
    EXPECT_EQ(audio, bothSeen);
    EXPECT_EQ(notice + std::string(30, ' '), t.row(20));
  }
}

// A port whose control register reads what the test says.
class DevicePort final : public platform::PortBackend {
 public:
  void write(int, std::uint8_t) override {}
  std::uint8_t read(int offset) override {
    if (offset == 2) ++controlReads;
    return 0xE0;
  }
  void release() override {}
  std::string describe() const override { return "device"; }
  int controlReads = 0;
};

TEST(ReceiveFromTheKeyLine, AReplayStandsInForASimulatedPortOnly) {
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "port on a device" : "simulated port");
    testing::TestStation t;
    DevicePort* port = nullptr;
    if (device) {
      auto backend = std::make_unique<DevicePort>();
      port = backend.get();
      t.ports.bind(0x378, std::move(backend));
    }
    keygen::KeygenSettings keying;
    keying.wpm = 14;
    platform::WaveformReplay replay(t.clock, keygen::generateWaveform("TEST", keying));
    t.hw.setReceiveInput({&replay});
    t.st.screen().setWindow(21, 25);
    t.frontend.at(t.clock.now() + std::chrono::seconds(4), platform::Key::character('q'));
    std::string got;
    EXPECT_TRUE(t.run([&](core::Station& st) { receiveMorse(st, [&](char c) { got += c; }); }));
    EXPECT_EQ(device ? "" : "TEST ", got);
    if (port) {
      EXPECT_GT(port->controlReads, 5000);  // the device's own line, every pass
    }
  }
}

}  // namespace
}  // namespace velkar::screen
