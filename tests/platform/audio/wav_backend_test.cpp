// The WAV recorder on the virtual clock: the samples follow the station's time, a tone
// keeps its tick limit, and the file is complete after stop() and at the end. When sox
// is installed it confirms the format, the length and the pitch independently.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/sidetone.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

using std::chrono::milliseconds;

struct Wav {
  std::uint32_t riffSize = 0, rate = 0, dataSize = 0;
  std::uint16_t format = 0, channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t le(const std::string& s, size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

Wav readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  Wav w;
  if (s.size() < 44 || s.compare(0, 4, "RIFF") || s.compare(8, 8, "WAVEfmt ") || s.compare(36, 4, "data")) return w;
  w.riffSize = le(s, 4, 4);
  w.format = static_cast<std::uint16_t>(le(s, 20, 2));
  w.channels = static_cast<std::uint16_t>(le(s, 22, 2));
  w.rate = le(s, 24, 4);
  w.bits = static_cast<std::uint16_t>(le(s, 34, 2));
  w.dataSize = le(s, 40, 4);
  for (size_t i = 44; i + 1 < s.size(); i += 2) w.samples.push_back(static_cast<std::int16_t>(le(s, i, 2)));
  return w;
}

// The first and one past the last sample that is not silent.
std::pair<size_t, size_t> soundingSpan(const std::vector<std::int16_t>& s) {
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) {
      first = std::min(first, i);
      last = i + 1;
    }
  return {first, last};
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

bool haveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

TEST(WavBackend, RecordsTheSidetoneInStationTime) {
  testing::TempStationDir dir;
  VirtualClock clock;
  {
    auto wav = makeWavSidetone(clock, "side.wav");
    clock.advance(milliseconds(100));
    wav->tone(800, 50);
    clock.advance(milliseconds(500));
    wav->tone(800, 0);
    clock.advance(milliseconds(400));
  }
  const Wav w = readWav("side.wav");
  EXPECT_EQ(1, w.format);
  EXPECT_EQ(1, w.channels);
  EXPECT_EQ(8000u, w.rate);
  EXPECT_EQ(16, w.bits);
  ASSERT_EQ(8000u, w.samples.size());  // one second of station time
  EXPECT_EQ(2 * w.samples.size(), w.dataSize);
  EXPECT_EQ(36 + w.dataSize, w.riffSize);
  const auto [first, last] = soundingSpan(w.samples);
  EXPECT_EQ(801u, first);                              // the tone starts at 100 ms; its first sample is 0
  EXPECT_NEAR(4800 + 40, static_cast<long>(last), 2);  // ends 5 ms after key-up at 600 ms
  int changes = 0;
  for (size_t i = 1600; i < 4400; ++i) changes += (w.samples[i - 1] < 0) != (w.samples[i] < 0);
  EXPECT_NEAR(2 * 280, changes, 2);  // 350 ms of 800 Hz

  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  EXPECT_EQ("8000\n", run("sox --i -r side.wav"));
  EXPECT_EQ("8000\n", run("sox --i -s side.wav"));
  const std::string stat = run("sox side.wav -n stat");
  const auto at = stat.find("Rough   frequency:");
  ASSERT_NE(std::string::npos, at) << stat;
  EXPECT_NEAR(800, std::stoi(stat.substr(at + 18)), 15) << stat;
}

TEST(WavBackend, TwoBeepsAreTwoBurstsWithASilenceBetween) {
  // The worked-before check beeps twice 20 us apart: the recording holds two bursts of
  // about 100 ms with at least 100 ms of silence between them.
  testing::TempStationDir dir;
  VirtualClock clock;
  {
    auto wav = makeWavSidetone(clock, "beeps.wav");
    clock.advance(milliseconds(50));
    wav->beep();
    clock.advance(std::chrono::microseconds(20));
    wav->beep();
    clock.advance(milliseconds(600));
  }
  const Wav w = readWav("beeps.wav");
  // Bursts: runs of sound, with silences of under 2 ms (the zero crossings) inside them.
  std::vector<std::pair<size_t, size_t>> bursts;
  for (size_t i = 0; i < w.samples.size(); ++i) {
    if (w.samples[i] == 0) continue;
    if (bursts.empty() || i - bursts.back().second > 16) bursts.push_back({i, i + 1});
    else bursts.back().second = i + 1;
  }
  ASSERT_EQ(2u, bursts.size());
  for (const auto& [from, to] : bursts) EXPECT_NEAR(800, static_cast<long>(to - from), 50);  // 100 ms at 8 kHz
  EXPECT_GE(bursts[1].first - bursts[0].second, 800u);                                       // at least 100 ms apart
}

TEST(WavBackend, ToneKeepsItsTickLimitAndFileIsCompleteAfterStop) {
  testing::TempStationDir dir;
  VirtualClock clock;
  auto wav = makeWavSidetone(clock, "side.wav");
  wav->tone(1000, 50);  // never silenced: 50 ticks is 2.747 s
  clock.advance(milliseconds(4000));
  wav->stop();
  // Readable as it stands while the recorder is still open.
  const Wav w = readWav("side.wav");
  ASSERT_EQ(32000u, w.samples.size());
  EXPECT_EQ(2 * w.samples.size(), w.dataSize);
  const auto [first, last] = soundingSpan(w.samples);
  EXPECT_EQ(1u, first);
  EXPECT_NEAR(std::lround(50 / 18.2 * 8000) + 40, static_cast<long>(last), 3);
  if (!haveSox()) return;
  EXPECT_EQ("4.000000\n", run("sox --i -D side.wav"));
}

TEST(WavBackend, UnwritablePathIsRefused) {
  VirtualClock clock;
  EXPECT_THROW(makeWavSidetone(clock, "/nonexistent-dir/side.wav"), std::runtime_error);
}

}  // namespace
}  // namespace velkar::platform
