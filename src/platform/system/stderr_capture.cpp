// The stderr pipe: non-blocking at both ends, so a library writing a burst from its audio
// thread loses text rather than waiting on the station.
#include "platform/system/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace velkar::platform {

namespace {
// Puts a pipe in place of file descriptor 2 and cuts what arrives into trimmed lines. The
// constructor saves the real descriptor and release() puts it back; in between, take() collects
// the lines through drain(), which also keeps the counts for summary(). Nothing reads in the
// background, so the pipe empties only when one of these calls runs.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}
}  // namespace

std::mutex& stderrSwitchLock() {
  static std::mutex lock;
  return lock;
}

StderrCapture::StderrCapture() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  std::lock_guard lock(stderrSwitchLock());
  // Text buffered before the switch still belongs on the real stderr.
  std::fflush(stderr);
  // Asking for 3 or above keeps the copy off the standard descriptors, even if one of them is
  // closed.
  saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved_ < 0 || ::dup2(fds[1], 2) < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    return;
  }
  ::close(fds[1]);
  // Set only on success, so after a failed setup drain() returns at once.
  readFd_ = fds[0];
}

StderrCapture::~StderrCapture() {
  release();
  if (readFd_ >= 0) ::close(readFd_);
}

void StderrCapture::release() {
  std::lock_guard lock(stderrSwitchLock());
  // saved_ doubles as the flag that the pipe is in place, so a second call does nothing.
  if (saved_ < 0) return;
  std::fflush(stderr);
  drain();
  ::dup2(saved_, 2);
  ::close(saved_);
  saved_ = -1;
  drain();  // what a writer put in just before the switch
}

void StderrCapture::drain() {
  if (readFd_ < 0) return;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(readFd_, buf, sizeof buf);
    // An empty pipe gives -1 here rather than blocking, which ends the reading.
    if (n <= 0) break;
    partial_.append(buf, static_cast<std::size_t>(n));
  }
  for (;;) {
    const auto end = partial_.find('\n');
    const bool whole = end != std::string::npos;
    if (!whole && partial_.size() < kLongLine) break;
    // A newline at 450 gives a line of 300 characters, then one of 150 on the next round. A
    // newline at exactly 300 is erased with its line.
    const std::size_t length = whole ? std::min(end, kLongLine) : kLongLine;
    const std::string line = trimmed(partial_.substr(0, length));
    partial_.erase(0, whole && end <= kLongLine ? end + 1 : length);
    if (line.empty()) continue;
    ready_.push_back(line);
    const auto it = std::find_if(seen_.begin(), seen_.end(), [&](const auto& s) { return s.first == line; });
    if (it != seen_.end()) ++it->second;
    else if (seen_.size() < kDistinct) seen_.emplace_back(line, 1);
    else ++unseen_;
  }
}

std::vector<std::string> StderrCapture::take() {
  drain();
  std::vector<std::string> lines;
  lines.swap(ready_);
  return lines;
}

std::vector<std::string> StderrCapture::summary(std::size_t max) const {
  std::vector<std::string> out;
  // With max 2, counts of 3, 1 and 4 and 5 unseen, two texts are listed and the last line says 9
  // more.
  int others = unseen_;
  for (const auto& [text, count] : seen_) {
    if (out.size() < max) out.push_back(count > 1 ? text + " (" + std::to_string(count) + " times)" : text);
    else others += count;
  }
  if (others > 0) out.push_back("... and " + std::to_string(others) + " more");
  return out;
}

}  // namespace velkar::platform
