// The audio key line on the station: every base's control register follows it (a port
// bound to a device too, which keys the rig while the audio is decoded), row 20 shows
// the status right-aligned only in keyboard mode, and F9 leaves row 20 blank at the end.
#include "screen/receive_status.h"

#include <gtest/gtest.h>

#include "screen/keyboard_mode.h"
#include "support/station_fixture.h"

namespace velkar::screen {
namespace {

// One steady tone, due as the clock moves.
class ToneInput final : public platform::AudioInput {
 public:
  int sampleRate() const override { return 8000; }
  void restart(platform::Nanos now) override { start_ = now, given_ = 0; }
  std::size_t take(platform::Nanos now, float* out, std::size_t max) override {
    std::size_t n = 0;
    for (; n < max && given_ < (now - start_).count() * 8 / 1000000; ++n, ++given_)
      out[n] = on ? static_cast<float>(0.3 * std::sin(2 * M_PI * 700 * static_cast<double>(given_) / 8000)) : 0.0f;
    return n;
  }
  std::string describe() const override { return "tone"; }
  bool on = true;

 private:
  platform::Nanos start_{0};
  long long given_ = 0;
};

class DevicePort final : public platform::PortBackend {
 public:
  void write(int, std::uint8_t) override {}
  std::uint8_t read(int) override { return 0xE0; }
  void release() override {}
  std::string describe() const override { return "device"; }
};

TEST(ReceiveStatus, EveryControlRegisterFollowsTheAudio) {
  testing::TestStation t;
  t.st.state.settings.sidetoneHz = 700;
  t.ports.bind(0x278, std::make_unique<DevicePort>());
  ToneInput input;
  detector::AudioKeyLine line(input, 0, false);
  attachAudioKeyLine(t.st, line);
  t.st.state.receive.ditEstimate = 150;
  for (int i = 0; i < 2500; ++i) {  // a second of passes
    t.hw.portRead(0x37A);
    t.clock.advance(std::chrono::microseconds(400));
  }
  EXPECT_EQ(0xE1, t.hw.portRead(0x27A));
  EXPECT_EQ(0xE1, t.hw.portRead(0x37A));
  EXPECT_EQ(0x78, t.hw.portRead(0x379));  // the other registers are the port's own
  // Outside keyboard mode (a port being set up) nothing is drawn.
  EXPECT_EQ(std::string(80, ' '), t.row(20));
}

TEST(ReceiveStatus, RowTwentyWhileReceiving) {
  testing::TestStation t;
  t.st.state.settings.sidetoneHz = 700;
  ToneInput input;
  detector::AudioKeyLine line(input, 0, false);
  attachAudioKeyLine(t.st, line);
  std::string during;
  t.ports.receiveLine = [inner = t.ports.receiveLine, &t, &during] {
    const bool down = inner();
    during = t.row(20);
    return down;
  };
  t.press("F9");
  t.pause(std::chrono::seconds(2));
  t.press("Q");
  t.pause(std::chrono::milliseconds(100));
  t.press("UP");
  EXPECT_TRUE(t.run([](core::Station& st) { keyboardMode(st); }));
  EXPECT_EQ(80u, during.size());
  EXPECT_EQ("700 Hz", during.substr(during.find_first_not_of(' '), 6)) << during;
  EXPECT_EQ(" dB", during.substr(77)) << during;
  EXPECT_EQ(std::string(80, ' '), t.row(20));
}

}  // namespace
}  // namespace velkar::screen
