// WAV files: what the writer writes the reader gives back; the reader takes the other
// common encodings and channel counts, skips chunks it does not know, and names the fault
// of a file it cannot read.
#include "platform/audio/wav_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/audio/audio_input.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

using testing::TempStationDir;

std::string le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A WAV file by hand: a fmt chunk of `format`, `channels`, `bits`, then `extra`, then data.
std::string wavBytes(int format, int channels, int bits, const std::string& data, const std::string& extra = "") {
  const int frame = channels * bits / 8;
  std::string fmt = le(static_cast<std::uint32_t>(format), 2) + le(static_cast<std::uint32_t>(channels), 2) +
                    le(8000, 4) + le(static_cast<std::uint32_t>(8000 * frame), 4) +
                    le(static_cast<std::uint32_t>(frame), 2) + le(static_cast<std::uint32_t>(bits), 2);
  std::string body = "WAVEfmt " + le(static_cast<std::uint32_t>(fmt.size()), 4) + fmt + extra + "data" +
                     le(static_cast<std::uint32_t>(data.size()), 4) + data;
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::vector<float> readAll(const std::string& path) {
  WavReader r(path);
  std::vector<float> out(r.frames() + 10);
  out.resize(r.read(out.data(), out.size()));
  return out;
}

TEST(WavFile, WriterAndReaderAgree) {
  TempStationDir dir;
  std::vector<float> samples;
  for (int i = 0; i < 3000; ++i) samples.push_back(static_cast<float>(std::sin(i * 0.01) * 1.2));  // clips at the tops
  WavWriter w("a.wav", 48000);
  w.write(samples.data(), samples.size());
  w.close();
  WavReader r("a.wav");
  EXPECT_EQ(48000, r.sampleRate());
  ASSERT_EQ(3000u, r.frames());
  std::vector<float> back(5000);
  ASSERT_EQ(3000u, r.read(back.data(), back.size()));
  for (std::size_t i = 0; i < samples.size(); ++i)
    ASSERT_NEAR(std::clamp(samples[i], -1.0f, 1.0f), back[i], 2.0 / 32767) << i;
  EXPECT_EQ(0u, r.read(back.data(), back.size()));
  r.rewind();
  EXPECT_EQ(10u, r.read(back.data(), 10));
  EXPECT_NEAR(samples[0], back[0], 2.0 / 32767);
}

TEST(WavFile, ReadsOtherEncodings) {
  TempStationDir dir;
  float half = 0.5f;
  std::uint32_t halfBits = 0;
  std::memcpy(&halfBits, &half, 4);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"8-bit is unsigned", wavBytes(1, 1, 8, std::string{'\x80', '\xC0', '\x00'}), {0.0f, 0.5f, -1.0f}},
      {"24-bit", wavBytes(1, 1, 24, le(0x400000, 3) + le(0xC00000, 3)), {0.5f, -0.5f}},
      {"stereo is mixed to mono", wavBytes(1, 2, 16, le(0x4000, 2) + le(0x0000, 2)), {0.25f}},
      {"32-bit float", wavBytes(3, 1, 32, le(halfBits, 4)), {0.5f}},
      {"unknown chunks are skipped",
       wavBytes(1, 1, 16, le(0xC000, 2), "LIST" + le(3, 4) + std::string("abc\0", 4)),
       {-0.5f}},
      {"a data chunk longer than the file", wavBytes(1, 1, 16, le(0x2000, 2) + le(0x2000, 2)).substr(0, 46), {0.25f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeFile("c.wav", c.bytes);
    const std::vector<float> got = readAll("c.wav");
    ASSERT_EQ(c.want.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(c.want[i], got[i], 1e-4);
  }
}

TEST(WavFile, NamesWhatIsWrong) {
  TempStationDir dir;
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"hello", "b.wav: not a WAV file"},
      {"RIFF" + le(4, 4) + "WAVE", "b.wav: no fmt chunk"},
      {wavBytes(1, 1, 16, "").substr(0, 36), "b.wav: no data chunk"},
      {wavBytes(2, 1, 4, "xx"),
       "b.wav: an encoding that cannot be read (16-bit PCM is the usual one; 8, 24 and 32-bit PCM and 32-bit float "
       "also work)"},
      {wavBytes(1, 0, 16, "xx"), "b.wav: a channel count that cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    testing::writeFile("b.wav", c.bytes);
    try {
      WavReader r("b.wav");
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(c.error, std::string(e.what()));
    }
  }
  EXPECT_THROW(WavReader("missing.wav"), std::runtime_error);
  EXPECT_THROW(WavWriter("no/such/dir/x.wav", 8000), std::runtime_error);
}

// A reader that waits for a FIFO's writer would hang here: the alarm ends the test
// instead of letting it hang.
struct HangGuard {
  HangGuard() { ::alarm(60); }
  ~HangGuard() { ::alarm(0); }
};

TEST(WavFile, LiveFifoNeverWaitsForItsWriter) {
  TempStationDir dir;
  HangGuard guard;
  ASSERT_EQ(0, ::mkfifo("live.wav", 0600));
  // No writer yet: it opens, and there is nothing to take.
  auto input = openWavInput("live.wav");
  float out[512];
  const Nanos t0{std::chrono::seconds(1)};
  EXPECT_EQ(0u, input->take(t0, out, 512));

  const int writer = ::open("live.wav", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // A stream's header cannot know the length: the data size is left at its largest.
  std::string header = wavBytes(1, 1, 16, "");
  header.replace(header.size() - 4, 4, le(0xFFFFFFFFu, 4));
  std::string samples;
  for (int i = 0; i < 100; ++i) samples += le(0x4000, 2);
  // The header in two pieces, as a writer may send it.
  ASSERT_EQ(20, ::write(writer, header.data(), 20));
  EXPECT_EQ(0u, input->take(t0 + std::chrono::milliseconds(10), out, 512));
  const std::string rest = header.substr(20) + samples;
  ASSERT_EQ(static_cast<ssize_t>(rest.size()), ::write(writer, rest.data(), rest.size()));
  EXPECT_EQ(0u, input->take(t0 + std::chrono::milliseconds(20), out, 512));  // its time starts here
  EXPECT_EQ(8000, input->sampleRate());
  // A second is due; 100 samples have come, and they are what the writer wrote.
  ASSERT_EQ(100u, input->take(t0 + std::chrono::milliseconds(1020), out, 512));
  EXPECT_NEAR(0.5f, out[99], 1e-4);
  // The writer stalls: nothing more, and no wait for it.
  EXPECT_EQ(0u, input->take(t0 + std::chrono::milliseconds(2020), out, 512));
  // It goes on: what is due is taken as it comes.
  ASSERT_EQ(static_cast<ssize_t>(samples.size()), ::write(writer, samples.data(), samples.size()));
  EXPECT_EQ(100u, input->take(t0 + std::chrono::milliseconds(2030), out, 512));
  ::close(writer);
  EXPECT_EQ(0u, input->take(t0 + std::chrono::milliseconds(3030), out, 512));
}

TEST(WavFile, LiveStreamNamesWhatIsWrong) {
  TempStationDir dir;
  HangGuard guard;
  ASSERT_EQ(0, ::mkfifo("bad.wav", 0600));
  WavReader r("bad.wav");
  const int writer = ::open("bad.wav", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(12, ::write(writer, "hello world!", 12));
  float out[4];
  try {
    r.read(out, 4);
    ADD_FAILURE() << "read";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string("bad.wav: not a WAV file"), e.what());
  }
  ::close(writer);
}

}  // namespace
}  // namespace velkar::platform
