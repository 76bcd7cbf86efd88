// What one key edge costs on the serial and ppdev backends, split into the seam (a
// virtual call into a SysIo that does nothing), the backend's whole write path over that
// null seam, and the system call itself: TIOCMBIS/TIOCMBIC on a pty (which has no modem
// lines, so the kernel refuses it: the round trip into the tty layer and back, a floor
// for a real adapter, whose driver then adds its own USB transfer).
// Usage: bench_keying_syscalls [edges per run] [runs] [serial device]
// (min / median / p99 / max in ns). With a serial device it also times real key edges
// on it, 1000 per run: that keys whatever hangs on DTR, so use a dummy load.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ports/port_ppdev.h"
#include "platform/ports/port_serial.h"
#include "platform/system/sys_io.h"

namespace {

using namespace velkar::platform;

// Answers every call with success and does nothing else.
class NullIo final : public SysIo {
 public:
  int open(const char*, int) override { return 3; }
  int close(int) override { return 0; }
  int ioctl(int, unsigned long, void*) override { return 0; }
  ssize_t read(int, void*, std::size_t) override { return 0; }
  ssize_t write(int, const void*, std::size_t count) override { return static_cast<ssize_t>(count); }
  int tcgetattr(int, termios* t) override {
    *t = termios{};
    return 0;
  }
  int tcsetattr(int, int, const termios*) override { return 0; }
};

// Per-edge time of `edge` in nanoseconds, one figure per run.
std::vector<double> measure(long edges, int runs, const std::function<void(long)>& edge) {
  std::vector<double> perEdge;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < edges; ++i) edge(i);
    const auto t1 = std::chrono::steady_clock::now();
    perEdge.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / edges);
  }
  std::sort(perEdge.begin(), perEdge.end());
  return perEdge;
}

void report(const char* name, std::vector<double> v) {
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
  std::printf("%-44s %9.1f %9.1f %9.1f %9.1f\n", name, v.front(), at(0.5), at(0.99), v.back());
}

}  // namespace

int main(int argc, char** argv) {
  const long edges = argc > 1 ? std::atol(argv[1]) : 200000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
  std::printf("%-44s %9s %9s %9s %9s   (ns per edge, %ld edges x %d runs)\n", "", "min", "median", "p99", "max", edges,
              runs);

  NullIo null;
  SysIo& seam = null;
  int line = TIOCM_DTR;
  report("seam: virtual ioctl into a null SysIo",
         measure(edges, runs, [&](long i) { seam.ioctl(3, (i & 1) ? TIOCMBIC : TIOCMBIS, &line); }));

  auto serial = openSerialPort(null, "serial:/dev/null-serial");
  report("serial backend write over the null seam",
         measure(edges, runs, [&](long i) { serial->write(0, static_cast<std::uint8_t>(i & 1 ? 0 : 1)); }));
  auto ppdev = openPpdevPort(null, "/dev/null-parport");
  report("ppdev backend write over the null seam",
         measure(edges, runs, [&](long i) { ppdev->write(0, static_cast<std::uint8_t>(i & 1 ? 0 : 1)); }));

  const int pty = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty < 0 || grantpt(pty) != 0 || unlockpt(pty) != 0) {
    std::printf("no pty: the system-call figure is missing\n");
    return 0;
  }
  const int probe = ioctl(pty, TIOCMBIS, &line);
  std::printf("TIOCMBIS on a pty: %s\n", probe == 0 ? "accepted" : "refused (no modem lines), timed anyway");
  SysIo& real = systemIo();
  report("TIOCMBIS/TIOCMBIC on a pty through the seam",
         measure(edges, runs, [&](long i) { real.ioctl(pty, (i & 1) ? TIOCMBIC : TIOCMBIS, &line); }));
  report("TIOCMBIS/TIOCMBIC on a pty, direct ioctl",
         measure(edges, runs, [&](long i) { ioctl(pty, (i & 1) ? TIOCMBIC : TIOCMBIS, &line); }));
  close(pty);

  if (argc > 3) {
    auto adapter = openSerialPort(real, std::string("serial:") + argv[3]);
    report("key edges on the serial device",
           measure(1000, runs, [&](long i) { adapter->write(0, static_cast<std::uint8_t>(i & 1 ? 0 : 1)); }));
  }
  return 0;
}
