// The signal handlers and the crash release. The trace line a crash appends is formatted
// here by hand: nothing on that path may allocate or use stdio.
#include "platform/terminal/signals.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/ports/port_bus.h"
#include "platform/ports/rig.h"
#include "platform/system/trace.h"
#include "platform/terminal/console.h"

namespace velkar::platform {

std::atomic<bool> gStopRequested{false};
std::atomic<bool> gContinued{false};

namespace {

PortBus* gPorts = nullptr;
int gTraceFd = -1;
void (*gCrashRestore)() noexcept = nullptr;
// The text of each base's key-up in the trace ("out 378 00"), made before any crash.
char gKeyUpText[kPortBases.size()][16] = {};

std::atomic<int> gWakeFd{-1};

extern "C" void onEndSignal(int sig) {
  gStopSignal.store(sig);
  const std::uint64_t one = 1;
  if (const int fd = gWakeFd.load(); fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
  }
}
extern "C" void onStopRequest(int) { gStopRequested.store(true); }
extern "C" void onContinue(int) { gContinued.store(true); }

extern "C" void onCrash(int sig) {
  releaseKeyLinesFromSignal();
  Rig::dropPttFromSignal();  // PTT by CAT, through the rig's own thread
  if (gCrashRestore) gCrashRestore();
  // SA_RESETHAND put the default action back: the signal now does what it would have.
  ::raise(sig);
}

/// Appends `n` in decimal, at least `width` digits.
char* putNumber(char* p, long long n, int width) {
  char digits[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 || k < width);
  while (k > 0) *p++ = digits[--k];
  return p;
}

void appendTrace(const char* text) {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  char line[64];
  char* p = putNumber(line, ts.tv_sec, 1);
  *p++ = '.';
  p = putNumber(p, ts.tv_nsec / 1000, 6);
  *p++ = ' ';
  const std::size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  p += n;
  *p++ = '\n';
  [[maybe_unused]] const ssize_t written = ::write(gTraceFd, line, static_cast<std::size_t>(p - line));
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void armCrashRelease(PortBus* ports, int traceFd) {
  gPorts = nullptr;
  gTraceFd = traceFd;
  for (std::size_t i = 0; i < kPortBases.size(); ++i) {
    const std::string text = portWriteText(kPortBases[i], 0);
    std::strncpy(gKeyUpText[i], text.c_str(), sizeof gKeyUpText[i] - 1);
  }
  gPorts = ports;
}

void installSignalHandlers(PortBus& ports, int traceFd) {
  armCrashRelease(&ports, traceFd);
  // No restart: a wait is interrupted and the flag is seen at once.
  for (int sig : kEndSignals) install(sig, onEndSignal, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, onEndSignal, 0);
  install(SIGTSTP, onStopRequest, 0);
  install(SIGCONT, onContinue, 0);
  installCrashHandlers();
  install(SIGPIPE, SIG_IGN, 0);
}

void treatAsStopRequest(int sig) { install(sig, onStopRequest, 0); }

void setSignalWakeFd(int fd) { gWakeFd.store(fd); }

void installCrashHandlers() {
  for (int sig : kCrashSignals) install(sig, onCrash, SA_RESETHAND);
}

void setCrashRestore(void (*restore)() noexcept) { gCrashRestore = restore; }

void releaseKeyLinesFromSignal() noexcept {
  if (!gPorts) return;
  for (std::size_t i = 0; i < kPortBases.size(); ++i)
    if (gTraceFd >= 0 && gPorts->wasWritten(kPortBases[i])) appendTrace(gKeyUpText[i]);
  gPorts->releaseWritten();
}

void stopProcess() {
  struct sigaction dfl {
  }, old{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, &old);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);  // stopped here until SIGCONT
  ::sigaction(SIGTSTP, &old, nullptr);
}

}  // namespace velkar::platform
