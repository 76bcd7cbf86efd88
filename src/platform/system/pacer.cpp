// Deadline pacing for delays and receive passes, and the real-time request.
#include "platform/system/pacer.h"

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
constexpr Nanos kSpinMargin = microseconds(200);  // longer than a wake-up is late
}  // namespace

Pacer::Pacer(Clock& clock, std::function<void()> events, std::function<void()> render, double iterationsPerSecond)
    : clock_(clock), events_(std::move(events)), render_(std::move(render)), rate_(iterationsPerSecond) {}

void Pacer::restart() {
  open_ = Nanos(0);
  base_ = clock_.now();
  target_ = base_;
  onTimeline_ = 0;
  started_ = true;
}

void Pacer::flush() {
  if (!deferred_) return;
  const auto work = std::move(deferred_);
  deferred_ = nullptr;
  work();
}

void Pacer::delay(double n) {
  const double count = std::floor(n);
  if (count < 1) return;
  waitFor(count);
}

void Pacer::delayOpen(double n) {
  const double count = std::floor(n);
  if (count < 1) return;
  waitFor(count, true);
}

void Pacer::settle() {
  const Nanos target = open_;
  if (target == Nanos(0)) return;
  open_ = Nanos(0);
  while (clock_.now() < target) {}
}

void Pacer::pass() { waitFor(kPassIterations); }

void Pacer::waitFor(double iterations, bool open) {
  open_ = Nanos(0);  // a later deadline replaces an open one
  auto deadlineAt = [&](double onTimeline) {
    return base_ + Nanos(static_cast<long long>(std::llround(onTimeline * 1e9 / rate_)));
  };
  Nanos now = clock_.now();
  if (!started_ || now > deadlineAt(onTimeline_) + kLateRestart) restart();
  onTimeline_ += iterations;
  total_ += iterations;
  const Nanos target = deadlineAt(onTimeline_);
  target_ = target;
  // Events and drawing happen only while the deadline is far enough away; the final
  // approach reads nothing but the clock, so nothing stands between the deadline and
  // the caller's key write. Spinning, that approach is the last kSpinMargin; sleeping,
  // it is the last sleep, which ends at the deadline itself.
  const Nanos approach = spinning_ ? kSpinMargin : Nanos(0);
  for (;;) {
    now = clock_.now();
    if (now >= target) return;
    if (target - now <= approach) break;
    events_();
    if (probe_) probe_();
    if (target - clock_.now() > kRenderMargin) {
      flush();
      if (render_) render_();
    }
    now = clock_.now();
    if (now >= target) return;
    if (target - now <= approach) break;
    const Nanos wakeAt = target - approach;
    // On the input while the deadline is far; the last stretch in short sleeps on the
    // clock, whose wake-ups are punctual.
    if (inputWait_ && !probe_ && wakeAt - now > 2 * kEventSlice) inputWait_(wakeAt - kEventSlice);
    else clock_.sleepUntil(std::min(wakeAt, now + kEventSlice));
  }
  if (open) {
    open_ = target;
    return;
  }
  while (clock_.now() < target) {}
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
