// A preloaded stand-in for a keying device, so a keying daemon can be timed from outside
// on the same faked device whatever program it is: opening the path in
// KEYING_SHIM_DEVICE gives a descriptor whose modem-line and ppdev requests succeed, and
// every write to a line or register is stamped on CLOCK_MONOTONIC at the call and
// appended to the shared record file KEYING_SHIM_FILE (no system call on that path).
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "keying_shim.h"

namespace {

std::atomic<int> gFakeFd{-1};
bool gParallel = false;  // a path with "parport" in it answers ppdev requests, others modem-line ones
int gModemLines = 0;
unsigned char gControl = 0;
ShimLog* gLog = nullptr;

ShimLog* log() {
  if (gLog) return gLog;
  const char* path = getenv("KEYING_SHIM_FILE");
  if (!path) return nullptr;
  using OpenFn = int (*)(const char*, int, ...);
  static OpenFn realOpen = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
  const int fd = realOpen(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  void* p = mmap(nullptr, sizeof(ShimLog), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return nullptr;
  gLog = static_cast<ShimLog*>(p);
  return gLog;
}

void record(std::uint32_t kind, std::int32_t value) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ShimLog* l = log();
  if (!l) return;
  const std::uint64_t i = __atomic_fetch_add(&l->count, 1, __ATOMIC_RELAXED);
  if (i >= kShimCapacity) return;
  l->records[i] = {static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec, kind, value};
}

bool isFakePath(const char* path) {
  const char* fake = getenv("KEYING_SHIM_DEVICE");
  return fake && path && std::strcmp(fake, path) == 0;
}

int openFake() {
  using OpenFn = int (*)(const char*, int, ...);
  static OpenFn realOpen = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
  const int fd = realOpen("/dev/null", O_RDWR);
  gParallel = std::strstr(getenv("KEYING_SHIM_DEVICE"), "parport") != nullptr;
  gFakeFd.store(fd);
  gModemLines = 0;
  return fd;
}

/// The faked device for its path, the real call of `name` for every other.
int openOrFake(const char* name, const char* path, int flags, mode_t mode) {
  if (isFakePath(path)) return openFake();
  using OpenFn = int (*)(const char*, int, ...);
  auto real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, name));
  return real(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = va_arg(ap, mode_t);
  va_end(ap);
  return openOrFake("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = va_arg(ap, mode_t);
  va_end(ap);
  return openOrFake("open64", path, flags, mode);
}

int tcgetattr(int fd, struct termios* t) {
  if (fd == gFakeFd.load()) {
    std::memset(t, 0, sizeof *t);
    return 0;
  }
  using Fn = int (*)(int, struct termios*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "tcgetattr"));
  return real(fd, t);
}

int tcsetattr(int fd, int action, const struct termios* t) {
  if (fd == gFakeFd.load()) return 0;
  using Fn = int (*)(int, int, const struct termios*);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "tcsetattr"));
  return real(fd, action, t);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (fd != gFakeFd.load()) {
    using Fn = int (*)(int, unsigned long, void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
  }
  const bool modem = request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET || request == TIOCMGET;
  const bool ppdev = _IOC_TYPE(request) == PP_IOCTL;
  if ((modem && gParallel) || (ppdev && !gParallel)) {
    errno = gParallel ? ENOTTY : EINVAL;
    return -1;
  }
  switch (request) {
    case TIOCMBIS:
      gModemLines |= *static_cast<int*>(arg);
      record(kShimModem, gModemLines);
      break;
    case TIOCMBIC:
      gModemLines &= ~*static_cast<int*>(arg);
      record(kShimModem, gModemLines);
      break;
    case TIOCMSET:
      gModemLines = *static_cast<int*>(arg);
      record(kShimModem, gModemLines);
      break;
    case TIOCMGET: *static_cast<int*>(arg) = gModemLines; break;
    case PPWDATA: record(kShimData, *static_cast<unsigned char*>(arg)); break;
    case PPWCONTROL:
      gControl = *static_cast<unsigned char*>(arg);
      record(kShimControl, gControl);
      break;
    case PPFCONTROL: {
      const auto* frob = static_cast<ppdev_frob_struct*>(arg);
      gControl = static_cast<unsigned char>((gControl & ~frob->mask) | (frob->val & frob->mask));
      record(kShimControl, gControl);
      break;
    }
    case PPRCONTROL: *static_cast<unsigned char*>(arg) = gControl; break;
    case PPRDATA:
    case PPRSTATUS: *static_cast<unsigned char*>(arg) = 0; break;
    default: break;  // claims, modes, TIOCEXCL, termios requests: all succeed
  }
  return 0;
}

}  // extern "C"
