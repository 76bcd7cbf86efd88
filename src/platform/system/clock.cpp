// The real and the virtual clock, and the text forms of the UTC wall clock.
#include "platform/system/clock.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace velkar::platform {

// Reads and waits on the monotonic clock, and turns wall time into seconds, a date and a time in
// UTC. The text functions work through Clock::wallNow(), so they accept either clock. VirtualClock
// derives its wall time from its own monotonic reading, so moving one moves both, while RealClock
// reads two separate system clocks.
Nanos RealClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return Nanos{static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec};
}

void RealClock::sleepUntil(Nanos t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(t.count() / 1000000000LL);
  ts.tv_nsec = static_cast<long>(t.count() % 1000000000LL);
  // The deadline is absolute, so sleeping again after an early signal does not lengthen the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    if (now() >= t) break;  // a signal arrived; its flag is checked by the caller
  }
}

std::chrono::system_clock::time_point RealClock::wallNow() const { return std::chrono::system_clock::now(); }

VirtualClock::VirtualClock(std::chrono::system_clock::time_point wallStart) : wallStart_(wallStart) {}

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
  // With a reading of 1090 s and the origin at 1000 s, the wall clock stands 90 s after
  // wallStart_.
  return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(now_ - origin_);
}

namespace {
std::tm utcParts(const Clock& clock) {
  const auto t = std::chrono::system_clock::to_time_t(clock.wallNow());
  std::tm parts{};
  gmtime_r(&t, &parts);
  return parts;
}
}  // namespace

double clockSeconds(const Clock& clock) {
  using namespace std::chrono;
  const auto wall = clock.wallNow();
  const auto midnight = floor<days>(wall);
  // At 12:00:01.5 this gives 43201.5.
  return duration<double>(wall - midnight).count();
}

std::string dateText(const Clock& clock) {
  const std::tm p = utcParts(clock);
  char buf[48];
  // gmtime_r counts months from 0 and years from 1900, so 5 and 126 print as 06 and 2026.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", p.tm_mon + 1, p.tm_mday, p.tm_year + 1900);
  return buf;
}

std::string timeText(const Clock& clock) {
  const std::tm p = utcParts(clock);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.tm_hour, p.tm_min, p.tm_sec);
  return buf;
}

}  // namespace velkar::platform
