// Deadline pacing for delays and receive passes, and the real-time request.
#include "platform/pacer.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>

namespace velkar::platform {

namespace {
using std::chrono::microseconds;
using std::chrono::milliseconds;
constexpr Nanos kLateRestart = milliseconds(5);  // later than this, the timeline starts afresh
constexpr Nanos kRenderMargin = milliseconds(3);
constexpr Nanos kEventSlice = microseconds(500);  // F1 is seen well within a millisecond
constexpr Nanos kSpinMargin = microseconds(250);
}  // namespace

Pacer::Pacer(Clock& clock, std::function<void()> events, std::function<void()> render, double iterationsPerSecond)
    : clock_(clock), events_(std::move(events)), render_(std::move(render)), rate_(iterationsPerSecond) {}

void Pacer::restart() {
  base_ = clock_.now();
  onTimeline_ = 0;
  started_ = true;
}

void Pacer::delay(double n) {
  const double count = std::floor(n);
  if (count < 1) return;
  waitFor(count);
}

void Pacer::pass() { waitFor(kPassIterations); }

void Pacer::waitFor(double iterations) {
  auto deadlineAt = [&](double onTimeline) {
    return base_ + Nanos(static_cast<long long>(std::llround(onTimeline * 1e9 / rate_)));
  };
  Nanos now = clock_.now();
  if (!started_ || now > deadlineAt(onTimeline_) + kLateRestart) restart();
  onTimeline_ += iterations;
  total_ += iterations;
  const Nanos target = deadlineAt(onTimeline_);
  for (;;) {
    events_();
    now = clock_.now();
    if (now >= target) return;
    const Nanos remaining = target - now;
    if (remaining > kRenderMargin && render_) {
      render_();
      now = clock_.now();
      if (now >= target) return;
    }
    if (spinning_) {
      // Sleep to just short of the deadline, then spin the rest.
      if (target - now > kSpinMargin) clock_.sleepUntil(std::min(target - kSpinMargin, now + kEventSlice));
    } else {
      clock_.sleepUntil(std::min(target, now + kEventSlice));
    }
  }
}

bool enterRealtime() {
  sched_param param{};
  param.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) return false;
  // Locking costs a millisecond or more, so it is done once and kept: the first key
  // pays for it, later keys go out at once. Best effort.
  static const bool locked = mlockall(MCL_CURRENT) == 0;
  (void)locked;
  return true;
}

void leaveRealtime() {
  sched_param param{};
  param.sched_priority = 0;
  sched_setscheduler(0, SCHED_OTHER, &param);
}

}  // namespace velkar::platform
