// The stderr pipe: lines come out whole and trimmed, a long line is cut rather than held,
// a writer that floods it is never blocked, and stderr is given back as it was.
#include "platform/system/stderr_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace velkar::platform {
namespace {

void say(const std::string& text) {
  ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(2, text.data(), text.size()));
}

TEST(StderrCapture, LinesComeOutWholeAndCondensed) {
  struct stat before {};
  ::fstat(2, &before);
  StderrCapture capture;
  say("Expression 'ret' failed in 'pa_linux_alsa.c', line: 3641\n\n   \n  an indented line  \r\nhalf a li");
  EXPECT_EQ((std::vector<std::string>{"Expression 'ret' failed in 'pa_linux_alsa.c', line: 3641", "an indented line"}),
            capture.take());
  say("ne\n");
  EXPECT_EQ(std::vector<std::string>{"half a line"}, capture.take());
  say(std::string(StderrCapture::kLongLine + 20, 'x'));  // no line end at all
  const auto cut = capture.take();
  ASSERT_EQ(1u, cut.size());
  EXPECT_EQ(StderrCapture::kLongLine, cut[0].size());
  say("\n");  // the rest of it ends as a line of its own
  EXPECT_EQ(std::vector<std::string>{std::string(20, 'x')}, capture.take());
  say("Expression 'ret' failed in 'pa_linux_alsa.c', line: 3641\n");
  capture.release();
  struct stat after {};
  ::fstat(2, &after);
  EXPECT_EQ(before.st_ino, after.st_ino);  // stderr is what it was
  const std::vector<std::string> said = capture.summary(3);
  EXPECT_EQ((std::vector<std::string>{"Expression 'ret' failed in 'pa_linux_alsa.c', line: 3641 (2 times)",
                                      "an indented line", "half a line", "... and 2 more"}),
            said);
}

TEST(StderrCapture, AFloodNeverBlocksTheWriter) {
  StderrCapture capture;
  const std::string block(4096, 'y');
  long refused = 0;
  for (int i = 0; i < 1024; ++i)  // 4 MiB, far more than a pipe holds
    if (::write(2, block.data(), block.size()) < 0) ++refused;
  EXPECT_GT(refused, 0);  // the rest is lost, and this test did not hang
  EXPECT_FALSE(capture.take().empty());
}

}  // namespace
}  // namespace velkar::platform
