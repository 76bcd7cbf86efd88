// The PC speaker backend through the system-call seam: tone and silence as SND_TONE
// events, the beep taking the speaker over and giving it back, the tick limit, and the
// message when the device may not be written.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio/sidetone_pcspeaker.h"
#include "platform/system/fake_sys_io.h"

namespace velkar::platform {
namespace {

using testing::FakeSysIo;
using Calls = std::vector<std::string>;
constexpr const char* kDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";

// Waits (up to two seconds) until the speaker was told `count` things; the timer thread
// acts on its own time.
Calls waitForCalls(const FakeSysIo& io, size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (io.log().size() < count && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return io.log();
}

TEST(PcSpeakerBackend, TonesBeepAndClose) {
  FakeSysIo io;
  std::string error;
  auto spk = makePcSpeakerSidetone(io, kDevice, error);
  ASSERT_TRUE(spk) << error;
  spk->tone(800, 50);
  spk->tone(800, 0);
  spk->tone(0, 0);  // already silent: the speaker is not told again
  spk->tone(700, 50);
  spk->beep();  // takes over, then hands back to the 700 Hz tone
  EXPECT_EQ((Calls{std::string("open ") + kDevice + " WRONLY|CLOEXEC", "SND_TONE 800", "SND_TONE 0", "SND_TONE 700",
                   "SND_TONE 1000", "SND_TONE 700"}),
            waitForCalls(io, 6));
  io.clearLog();
  spk.reset();
  EXPECT_EQ((Calls{"SND_TONE 0", "close"}), io.log());
}

TEST(PcSpeakerBackend, TwoBeepsAskedTogetherSoundOneAfterTheOther) {
  FakeSysIo io;
  std::string error;
  auto spk = makePcSpeakerSidetone(io, kDevice, error);
  ASSERT_TRUE(spk) << error;
  spk->beep();
  spk->beep();  // at once: it waits for the first and a silence after it
  EXPECT_EQ((Calls{std::string("open ") + kDevice + " WRONLY|CLOEXEC", "SND_TONE 1000", "SND_TONE 0", "SND_TONE 1000",
                   "SND_TONE 0"}),
            waitForCalls(io, 5));
}

TEST(PcSpeakerBackend, ToneEndsAfterItsTicks) {
  FakeSysIo io;
  std::string error;
  auto spk = makePcSpeakerSidetone(io, kDevice, error);
  ASSERT_TRUE(spk) << error;
  spk->tone(600, 1);  // one tick, 55 ms
  EXPECT_EQ((Calls{std::string("open ") + kDevice + " WRONLY|CLOEXEC", "SND_TONE 600", "SND_TONE 0"}),
            waitForCalls(io, 3));
}

TEST(PcSpeakerBackend, PermissionDeniedNamesTheGroup) {
  FakeSysIo io;
  io.failOn("open", EACCES);
  std::string error;
  EXPECT_FALSE(makePcSpeakerSidetone(io, kDevice, error));
  EXPECT_EQ(std::string(kDevice) + ": permission denied; add yourself to the input group", error);
}

}  // namespace
}  // namespace velkar::platform
