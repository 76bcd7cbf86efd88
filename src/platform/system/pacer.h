// The Pacer: the one delay iteration and the one receive polling pass. An iteration is
// a fixed slice of time (1/6000 s by default) paced by absolute deadlines on the
// monotonic clock, so work between elements does not stretch the timing and lateness
// does not accumulate. A receive pass is 2.4 iterations.
#pragma once
#include <functional>

#include "platform/system/clock.h"

namespace velkar::platform {

class Pacer {
 public:
  /// `events` is the event check: called at least once a millisecond while waiting (or at
  /// once on input, with an input wait), never in the last stretch before a deadline;
  /// `render` may draw the screen and is only called when a deadline is comfortably far.
  Pacer(Clock& clock, std::function<void()> events, std::function<void()> render, double iterationsPerSecond = 6000.0);

  /// Waits floor(n) iterations (none when n < 1) on the timeline.
  void delay(double n);
  /// As delay(), but returns at the start of the final approach, leaving the deadline
  /// open: the work that follows (the next character's preparation) is done there, and
  /// settle() just before the key write spins out the rest. The next wait or restart
  /// closes an open deadline too.
  void delayOpen(double n);
  /// Spins to the open deadline, if any, and closes it.
  void settle();
  /// One receive polling pass (2.4 iterations) on the timeline.
  void pass();
  /// Work that must not stand between a deadline and the key write after it (drawing the
  /// text window): done in a later wait while its deadline is comfortably far, or by
  /// flush(). A newer job replaces one not yet done.
  void defer(std::function<void()> work) { deferred_ = std::move(work); }
  /// Does the deferred work now.
  void flush();
  /// Restarts the timeline at now (after work that must not count).
  void restart();
  /// Iterations per second.
  double rate() const { return rate_; }
  /// How long one receive pass lasts [s].
  double passSeconds() const { return kPassIterations / rate_; }
  static constexpr double kPassIterations = 2.4;
  /// `wait(until)` blocks until input may be there or `until` passes. With it, a long wait
  /// sleeps on the input instead of waking every half millisecond to look: a key is seen
  /// at once and an idle wait costs almost nothing.
  void setInputWait(std::function<void(Nanos until)> wait) { inputWait_ = std::move(wait); }
  /// `probe` samples an input that a wait must watch (the paddle): called with every
  /// event check, so at least once a millisecond; it may throw to abandon the wait. While
  /// one is set a wait never sleeps on the input for long. Empty for none.
  void setProbe(std::function<void()> probe) { probe_ = std::move(probe); }
  const std::function<void()>& probe() const { return probe_; }
  /// Sleep to just short of each deadline and spin the rest (under real-time scheduling).
  void setSpinning(bool spin) { spinning_ = spin; }
  bool spinning() const { return spinning_; }
  /// The deadline of the wait in progress, or of the last one (left open or passed): the
  /// moment the caller's next key write is due. Work done from the event check must end
  /// before it.
  Nanos deadline() const { return target_; }
  /// Number of iterations waited since construction (passes count 2.4 each).
  double iterations() const { return total_; }

 private:
  /// Waits to the deadline `iterations` on; with `open`, only to its final approach.
  void waitFor(double iterations, bool open = false);

  Clock& clock_;
  std::function<void()> events_;
  std::function<void()> render_;
  std::function<void(Nanos)> inputWait_;
  std::function<void()> deferred_;
  std::function<void()> probe_;
  double rate_;
  bool spinning_ = false;
  Nanos base_{0};
  double onTimeline_ = 0;  // iterations since base_
  double total_ = 0;
  bool started_ = false;
  Nanos open_{0};    // the deadline delayOpen() left for settle(); 0 when none
  Nanos target_{0};  // the deadline of the last wait
};

/// Sets the Pacer's probe for a scope and puts the one before it back on every way out.
class ProbeScope {
 public:
  ProbeScope(Pacer& pacer, std::function<void()> probe) : pacer_(pacer), previous_(pacer.probe()) {
    pacer_.setProbe(std::move(probe));
  }
  ~ProbeScope() { pacer_.setProbe(std::move(previous_)); }
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

 private:
  Pacer& pacer_;
  std::function<void()> previous_;
};

/// Asks for SCHED_FIFO at a modest priority and locks memory; false (and nothing changed)
/// when the system does not permit it.
bool enterRealtime();
/// Back to normal scheduling.
void leaveRealtime();

}  // namespace velkar::platform
