// The tone detector on generated audio: clean text decodes exactly through the station's
// receiver, one key-down per element at any level and speed, short bursts are no
// key-downs, a second signal 150 Hz away leaves the wanted one alone, and the automatic
// pitch finds a tone and follows its drift.
#include "detector/tone_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "detector/audio_key_line.h"
#include "receive/keygen.h"
#include "receive/sampler.h"
#include "screen/receive_status.h"
#include "support/station_fixture.h"

namespace velkar::detector {
namespace {

using receive::AudioSettings;
using receive::KeygenSettings;

std::vector<float> keyedAudio(const std::string& text, double wpm, const AudioSettings& audio, std::uint64_t seed = 1,
                              double leadMs = 200) {
  KeygenSettings k;
  k.wpm = wpm;
  k.leadMs = leadMs;
  return receive::renderAudio(receive::generateWaveform(text, k), audio, seed);
}

// Audio in memory, due as the clock moves, as a recording is.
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

// The whole path: the audio into the receiver of a station set to `wpm`, the text it prints.
struct Decoded {
  std::string text;
  std::string status;  // row 20 at the end
  double pitch = 0;
};
Decoded decode(const std::vector<float>& samples, int rate, int wpm, double pitch, bool autoPitch) {
  testing::TestStation t;
  t.st.state.settings.speedWpm = wpm;
  t.st.state.screen.keyboardModeActive = true;
  t.st.screen().setWindow(21, 25);
  MemoryInput input(samples, rate);
  AudioKeyLine line(input, pitch, autoPitch);
  screen::attachAudioKeyLine(t.st, line);
  t.frontend.at(t.clock.now() + std::chrono::milliseconds(static_cast<long long>(samples.size() * 1000.0 / rate) + 300),
                "q");
  Decoded d;
  t.run([&](core::Station& st) {
    receive::receiveMorse(st, [&](char c) {
      d.text += c;
      d.status = t.row(20);
    });
  });
  while (!d.text.empty() && d.text.back() == ' ') d.text.pop_back();
  d.pitch = line.detector().pitchHz();
  return d;
}

// Key-down lengths [ms] the detector decides, fed 0.4 ms at a time as the receiver feeds it.
std::vector<double> keyDowns(ToneDetector& d, const std::vector<float>& samples, int rate) {
  std::vector<double> out;
  const auto block = static_cast<std::size_t>(std::max(1, rate / 2500));
  double since = 0;
  bool down = false;
  for (std::size_t i = 0; i < samples.size(); i += block) {
    d.feed(samples.data() + i, std::min(block, samples.size() - i));
    if (d.keyDown() != down) {
      down = d.keyDown();
      if (!down) out.push_back((d.fedSeconds() - since) * 1000);
      since = d.fedSeconds();
    }
  }
  return out;
}

TEST(ToneDetector, CleanTextDecodesExactly) {
  const std::string text = "CQ CQ DE N0CALL/P 599 73, QRL? 5NN.";
  for (int rate : {8000, 48000}) {
    SCOPED_TRACE(rate);
    AudioSettings a;
    a.sampleRate = rate;
    EXPECT_EQ(text, decode(keyedAudio(text, 20, a), rate, 20, 700, false).text);
  }
}

TEST(ToneDetector, OneKeyDownPerElementAtAnyLevel) {
  struct Case {
    const char* name;
    const char* text;
    double wpm;
    double ms;
  };
  const Case cases[] = {{"a dit at 40 WPM", "E", 40, 30}, {"a dah at 12 WPM", "T", 12, 300}};
  for (const auto& c : cases) {
    for (double level : {-40.0, -20.0, 0.0}) {
      for (double snr : {99.0, 10.0}) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << level << " dBFS, SNR " << snr);
        AudioSettings a;
        a.levelDbfs = level;
        if (snr < 99) a.snrDb = snr;
        const std::vector<float> s = keyedAudio(c.text, c.wpm, a, static_cast<std::uint64_t>(level + 100));
        ToneDetector d({8000, 700, false});
        d.setDotSeconds(1.2 / c.wpm);
        const std::vector<double> downs = keyDowns(d, s, 8000);
        ASSERT_EQ(1u, downs.size());
        EXPECT_NEAR(c.ms, downs[0], c.ms * 0.25);
      }
    }
  }
}

TEST(ToneDetector, ShortBurstsAreNoKeyDowns) {
  // Dits at 20 WPM, a quiet stretch with a 3 ms burst in it, then more dits.
  struct Case {
    const char* name;
    double noise;
    double tone;
  };
  const Case cases[] = {{"a burst of full-scale noise", 0.5, 0}, {"a click of tone as loud as the dits", 0, 0.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSettings a;
    a.levelDbfs = -20;
    a.snrDb = 30;
    std::vector<float> s = keyedAudio("EE   EE", 20, a);
    const std::size_t at = s.size() / 2;  // in the word space
    receive::Gaussian noise(9);
    for (std::size_t i = at; i < at + 24; ++i)
      s[i] += static_cast<float>(c.noise * noise.next() + c.tone * std::sin(2 * M_PI * 700 * i / 8000.0));
    ToneDetector d({8000, 700, false});
    d.setDotSeconds(0.06);
    EXPECT_EQ(4u, keyDowns(d, s, 8000).size());
  }
}

TEST(ToneDetector, AnotherSignalBesideItDoesNotDisturb) {
  const std::string text = "TEST DE K1ABC/QRP 5NN 0123";
  for (double offset : {150.0, -150.0}) {
    SCOPED_TRACE(offset);
    AudioSettings a;
    a.snrDb = 10;
    a.qrmOffsetHz = offset;
    a.qrmDb = -6;
    a.qrmWpm = 23;
    EXPECT_EQ(text, decode(keyedAudio(text, 20, a), 8000, 20, 700, false).text);
  }
}

// Row 20 as "<pitch> Hz  SNR <snr> dB", right-aligned; false when it is not that.
bool readStatus(const std::string& row, int& pitch, int& snr) {
  const std::size_t start = row.find_first_not_of(' ');
  if (row.size() != 80 || start == std::string::npos || row.back() != 'B') return false;
  char tail[8] = {};
  return std::sscanf(row.c_str() + start, "%d Hz  SNR %d d%7s", &pitch, &snr, tail) == 3 && std::string(tail) == "B" &&
         row.substr(start) == std::to_string(pitch) + " Hz  SNR " + std::to_string(snr) + " dB";
}

TEST(ToneDetector, AutomaticPitchFindsTheToneAndFollowsItsDrift) {
  const std::string text = "CQ CQ DE W1AW W1AW K  CQ CQ DE W1AW W1AW K";
  struct Case {
    const char* name;
    double drift;
    double endHz;
  };
  for (const Case c : {Case{"steady", 0, 650}, Case{"drifting 20 Hz", 20, 670}}) {
    SCOPED_TRACE(c.name);
    AudioSettings a;
    a.pitchHz = 650;
    a.driftHz = c.drift;
    a.snrDb = 6;
    const Decoded d = decode(keyedAudio(text, 20, a), 8000, 20, 800, true);
    // The search needs the tone for a few tenths of a second: the first word may suffer.
    const std::string after = "CQ DE W1AW W1AW K CQ CQ DE W1AW W1AW K";
    ASSERT_GE(d.text.size(), after.size());
    EXPECT_EQ(after, d.text.substr(d.text.size() - after.size()));
    EXPECT_LE(d.text.size(), after.size() + 3);
    EXPECT_NEAR(c.endHz, d.pitch, 4);
    int pitch = 0, snr = 0;
    ASSERT_TRUE(readStatus(d.status, pitch, snr)) << d.status;
    EXPECT_NEAR(c.endHz, pitch, 5);
  }
}

TEST(ToneDetector, ShowsThePitchAndTheSnr) {
  for (double snr : {10.0, 0.0}) {
    SCOPED_TRACE(snr);
    AudioSettings a;
    a.snrDb = snr;
    const Decoded d = decode(keyedAudio("PARIS PARIS PARIS PARIS PARIS", 20, a), 8000, 20, 700, false);
    int pitch = 0, shown = 0;
    ASSERT_TRUE(readStatus(d.status, pitch, shown)) << d.status;
    EXPECT_NEAR(700, pitch, 3);
    EXPECT_NEAR(snr, shown, 2);
  }
}

TEST(ToneDetector, AnswersForAnEarlierTime) {
  AudioSettings a;
  a.levelDbfs = -20;
  const std::vector<float> s = keyedAudio("T", 20, a);  // 200 ms idle, a 180 ms dah, then idle
  ToneDetector d({8000, 700, false});
  d.setDotSeconds(0.06);
  keyDowns(d, s, 8000);
  EXPECT_FALSE(d.levelAt(0.1));
  // The decision comes a window and a hold after the audio (about 70 ms at 20 WPM).
  EXPECT_TRUE(d.levelAt(0.2 + 0.09 + 0.07));
  EXPECT_FALSE(d.levelAt(0.2 + 0.18 + 0.12));
  EXPECT_FALSE(d.keyDown());
}

}  // namespace
}  // namespace velkar::detector
