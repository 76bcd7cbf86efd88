// The sound-card sidetone on whatever this machine has: a device that is not there must
// fail with a message and keep the sound libraries' probing off stderr.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "platform/audio/audio_input.h"
#include "platform/audio/sidetone.h"

namespace velkar::platform {
namespace {

// What `body` wrote to file descriptor 2.
std::string stderrOf(const std::function<void()>& body) {
  char path[] = "/tmp/velkar-stderr-XXXXXX";
  const int fd = mkstemp(path);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(fd, 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[512];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  unlink(path);
  return text;
}

TEST(AudioBackend, AnUnknownDeviceFailsWithAMessageAndNoProbingOnStderr) {
  std::string error;
  std::unique_ptr<Sidetone> audio;
  EXPECT_EQ("", stderrOf([&] { audio = makeAudioSidetone("no such device anywhere", false, error); }));
  EXPECT_EQ(nullptr, audio);
  // A build with the sound card names the device it looked for; one without says so.
  EXPECT_TRUE(error.find("\"no such device anywhere\"") != std::string::npos || error == "built without PortAudio")
      << error;
}

TEST(AudioBackend, ListingIsQuiet) {
  std::string listing;
  EXPECT_EQ("", stderrOf([&] { listing = listAudioDevices(); }));
  EXPECT_FALSE(listing.empty());
}

TEST(AudioBackend, CaptureNamesWhatIsMissing) {
  // A name no device has is refused with a reason, whatever this machine has; the sound
  // libraries' probing stays off stderr.
  std::string error;
  std::unique_ptr<AudioInput> capture;
  EXPECT_EQ("", stderrOf([&] { capture = openAudioCapture("no such device anywhere", false, error); }));
  EXPECT_EQ(nullptr, capture);
  const bool known = error == "no sound input device matches \"no such device anywhere\" (see --list-audio)" ||
                     error == "built without PortAudio" || error.rfind("the sound system did not start", 0) == 0;
  EXPECT_TRUE(known) << error;

  // The default input, where there is one, hands over what it has heard and no more.
  error.clear();
  EXPECT_EQ("", stderrOf([&] { capture = openAudioCapture("", false, error); }));
  if (capture) {
    EXPECT_GT(capture->sampleRate(), 0);
    float block[64];
    capture->restart(Nanos{0});
    EXPECT_LE(capture->take(Nanos{0}, block, 64), 64u);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

TEST(AudioBackend, ListsInputsAndOutputs) {
  std::string listing;
  EXPECT_EQ("", stderrOf([&] { listing = listAudioDevices(); }));
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    const bool device = line.find(": ") != std::string::npos &&
                        (line.find(") input") != std::string::npos || line.find(") output") != std::string::npos);
    EXPECT_TRUE(device || line == "no sound devices" || line.rfind("built without PortAudio", 0) == 0 ||
                line.rfind("the sound system did not start", 0) == 0);
  }
}

}  // namespace
}  // namespace velkar::platform
