// The sound-card sidetone on whatever this machine has: a device that is not there must
// fail with a message and keep the sound libraries' probing off stderr.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/sidetone.h"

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
  EXPECT_EQ("", stderrOf([&] { audio = makeAudioSidetone("no such device anywhere", error); }));
  EXPECT_EQ(nullptr, audio);
  // A build with the sound card names the device it looked for; one without says so.
  EXPECT_TRUE(error.find("\"no such device anywhere\"") != std::string::npos ||
              error == "built without PortAudio")
      << error;
}

TEST(AudioBackend, ListingIsQuiet) {
  std::string listing;
  EXPECT_EQ("", stderrOf([&] { listing = listAudioDevices(); }));
  EXPECT_FALSE(listing.empty());
}

}  // namespace
}  // namespace velkar::platform
