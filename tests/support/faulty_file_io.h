// A FileIo that does what the system does, except for the faults it is set up to make:
// the n-th changing call fails (EIO), the disk has only so many bytes left (ENOSPC), or
// the program stops (throws Killed) before its n-th changing call or after its n-th
// byte. After a stop every further call changes nothing, as if the process were gone;
// descriptors are still closed.
#pragma once
#include <cerrno>
#include <string>

#include "core/file_io.h"

namespace velkar::testing {

class FaultyFileIo final : public core::FileIo {
 public:
  /// What a test catches where the program would have ended.
  struct Killed {};

  int failCall = 0;               // the changing call (from 1) that fails with EIO; 0 none
  long long spaceLeft = -1;       // bytes that still fit on the disk; -1 no limit
  int killAtCall = 0;             // the program stops before this changing call; 0 never
  long long killAfterBytes = -1;  // the program stops once this many bytes are written
  int calls = 0;                  // changing calls so far (everything but close)
  long long bytes = 0;            // bytes written so far
  bool killed = false;

  explicit FaultyFileIo(core::FileIo& real = core::systemFiles()) : real_(real) {}

  int open(const char* path, int flags, mode_t mode) override {
    if (const int r = enter(); r != 0) return r;
    return real_.open(path, flags, mode);
  }
  ssize_t write(int fd, const void* buf, std::size_t count) override {
    if (const int r = enter(); r != 0) return r;
    if (spaceLeft == 0) return fail(ENOSPC);
    if (spaceLeft > 0 && static_cast<long long>(count) > spaceLeft) count = static_cast<std::size_t>(spaceLeft);
    if (killAfterBytes >= 0 && bytes + static_cast<long long>(count) > killAfterBytes)
      count = static_cast<std::size_t>(killAfterBytes - bytes);
    const ssize_t n = count == 0 ? 0 : real_.write(fd, buf, count);
    if (n > 0) {
      bytes += n;
      if (spaceLeft > 0) spaceLeft -= n;
    }
    if (killAfterBytes >= 0 && bytes >= killAfterBytes) stop();
    return n;
  }
  int fsync(int fd) override {
    if (const int r = enter(); r != 0) return r;
    return real_.fsync(fd);
  }
  int ftruncate(int fd, off_t length) override {
    if (const int r = enter(); r != 0) return r;
    return real_.ftruncate(fd, length);
  }
  int close(int fd) override { return real_.close(fd); }
  int rename(const char* from, const char* to) override {
    if (const int r = enter(); r != 0) return r;
    return real_.rename(from, to);
  }
  int unlink(const char* path) override {
    if (const int r = enter(); r != 0) return r;
    return real_.unlink(path);
  }
  int link(const char* from, const char* to) override {
    if (const int r = enter(); r != 0) return r;
    return real_.link(from, to);
  }

 private:
  // Counts a changing call; -1 (errno set) when it must fail, 0 when it may run.
  int enter() {
    if (killed) return fail(EIO);
    ++calls;
    if (calls == killAtCall) stop();
    if (calls == failCall) return fail(EIO);
    return 0;
  }
  static int fail(int err) {
    errno = err;
    return -1;
  }
  [[noreturn]] void stop() {
    killed = true;
    throw Killed{};
  }
  core::FileIo& real_;
};

}  // namespace velkar::testing
