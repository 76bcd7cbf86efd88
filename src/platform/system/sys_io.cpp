// The real system calls behind the SysIo seam; a signal interrupting a call retries it.
#include "platform/system/sys_io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkar::platform {

// Words device errors for the operator and passes system calls through a virtual interface.
// Callers get the single instance from systemIo(); its calls, apart from close, run inside
// retried(), which repeats them while they fail with EINTR. Other failures come back as -1 with
// errno still set, ready to be handed to deviceError() as `err`.
std::string deviceError(const std::string& device, int err, const std::string& missing, const std::string& group) {
  switch (err) {
    // A missing device node and a node with no device behind it get the same advice.
    case ENOENT:
    case ENODEV:
    case ENXIO: return device + ": " + missing;
    case EACCES:
    case EPERM: return device + ": permission denied; add yourself to the " + group + " group";
    case EBUSY: return device + ": the device is busy (in use by another program)";
    default: return device + ": " + std::strerror(err);
  }
}

namespace {

// The return type is deduced, so a ssize_t count from read or write is not narrowed to int.
template <typename Call>
auto retried(Call call) {
  for (;;) {
    auto r = call();
    // errno is looked at only after -1, because a successful call may leave an old value in it.
    if (r != -1 || errno != EINTR) return r;
  }
}

class SystemIo final : public SysIo {
 public:
  int open(const char* path, int flags) override {
    return retried([&] { return ::open(path, flags); });
  }
  // close is not retried: on Linux the descriptor is gone even when EINTR is reported.
  int close(int fd) override { return ::close(fd); }
  int ioctl(int fd, unsigned long request, void* arg) override {
    return retried([&] { return ::ioctl(fd, request, arg); });
  }
  ssize_t read(int fd, void* buf, std::size_t count) override {
    return retried([&] { return ::read(fd, buf, count); });
  }
  // A short write is returned as it is; sending the rest is up to the caller.
  ssize_t write(int fd, const void* buf, std::size_t count) override {
    return retried([&] { return ::write(fd, buf, count); });
  }
  int tcgetattr(int fd, termios* t) override {
    return retried([&] { return ::tcgetattr(fd, t); });
  }
  int tcsetattr(int fd, int action, const termios* t) override {
    return retried([&] { return ::tcsetattr(fd, action, t); });
  }
};

}  // namespace

SysIo& systemIo() {
  static SystemIo io;
  return io;
}

}  // namespace velkar::platform
