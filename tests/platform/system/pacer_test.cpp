// The Pacer's waits on a clock that moves a little with every reading, as a real one does:
// where the event check and drawing may run, how close to its deadline a wait ends, and
// how the timeline restarts.
#include "platform/system/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velkar::platform {
namespace {

using namespace std::chrono_literals;

/// Each reading takes `step`; a sleep ends `wakeLate` after the time asked for.
class SteppingClock final : public Clock {
 public:
  SteppingClock(Nanos step, Nanos wakeLate) : step_(step), wakeLate_(wakeLate) {}
  Nanos now() const override { return t_ += step_; }
  void sleepUntil(Nanos t) override {
    if (t + wakeLate_ > t_) t_ = t + wakeLate_;
  }
  std::chrono::system_clock::time_point wallNow() const override { return {}; }
  Nanos peek() const { return t_; }

 private:
  mutable Nanos t_{1s};
  Nanos step_;
  Nanos wakeLate_;
};

TEST(Pacer, NothingButTheClockInTheFinalApproach) {
  // Events and drawing stop before the final approach (the last 200 us when spinning,
  // the deadline itself when sleeping), events still come at least every millisecond,
  // and a spinning wait ends within a clock reading or two of its deadline.
  struct Case {
    const char* name;
    bool spinning;
    Nanos wakeLate;
    Nanos approach;
    Nanos endsWithin;
  };
  const Case cases[] = {
      {"sleeping, on-time wake-ups", false, 0us, 0us, 1us},
      {"sleeping, late wake-ups", false, 60us, 0us, 62us},
      {"spinning, on-time wake-ups", true, 0us, 200us, 2us},
      {"spinning, wake-ups late by less than the margin", true, 150us, 200us, 2us},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SteppingClock clock(500ns, c.wakeLate);
    std::vector<Nanos> events, renders;
    Pacer pacer(
        clock, [&] { events.push_back(clock.peek()); }, [&] { renders.push_back(clock.peek()); });
    pacer.setSpinning(c.spinning);
    pacer.restart();
    const Nanos base = clock.peek();
    double onTimeline = 0;
    for (const double n : {1.0, 2.0, 7.0, 30.0, 360.0, 1080.0, 3.0}) {
      events.clear();
      renders.clear();
      const Nanos begun = clock.peek();
      pacer.delay(n);
      const Nanos ended = clock.peek();
      onTimeline += n;
      const Nanos target = base + Nanos(std::llround(onTimeline * 1e9 / 6000));
      EXPECT_GE(ended, target) << n;
      EXPECT_LE(ended - target, c.endsWithin) << n;
      for (const Nanos t : events) EXPECT_LT(t, target - c.approach) << n;
      for (const Nanos t : renders) EXPECT_LT(t, target - c.approach) << n;
      // The event check keeps coming while the wait is long enough to need it.
      Nanos last = begun;
      for (const Nanos t : events) {
        EXPECT_LE(t - last, 1ms) << n;
        last = t;
      }
      EXPECT_LE(target - last, 1ms) << n;
    }
  }
}

TEST(Pacer, AKeyEndsTheInputWaitAtOnce) {
  // A 100 ms wait sleeps on the input: a key arriving at 40 ms is checked for at once,
  // and the input wait never reaches into the last stretch before the deadline.
  SteppingClock clock(500ns, 0ns);
  const Nanos keyAt = clock.peek() + 40ms;
  std::vector<Nanos> events, waitsUntil;
  Pacer pacer(clock, [&] { events.push_back(clock.peek()); }, {});
  pacer.setInputWait([&](Nanos until) {
    waitsUntil.push_back(until);
    const Nanos now = clock.peek();
    clock.sleepUntil(now < keyAt && keyAt < until ? keyAt : until);
  });
  pacer.setSpinning(true);
  pacer.restart();
  const Nanos target = clock.peek() + 100ms;
  pacer.delay(600);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [&](Nanos t) { return t >= keyAt && t - keyAt < 5us; }));
  for (const Nanos until : waitsUntil) EXPECT_LE(until, target - 200us - 500us);
  EXPECT_LE(events.size(), 6u);  // not one every half millisecond
}

TEST(Pacer, AnOpenDeadlineIsSpunOutByTheWriteAfterIt) {
  // Spinning, delayOpen() returns in the final approach and settle() ends on the deadline,
  // once; work longer than the approach makes settle() return at once; a wait after an
  // open deadline keeps to the timeline. Sleeping, delayOpen() is delay().
  SteppingClock clock(500ns, 0ns);
  Pacer pacer(clock, [] {}, {});
  pacer.setSpinning(true);
  pacer.restart();
  const Nanos base = clock.peek();
  pacer.delayOpen(60);  // 10 ms
  EXPECT_LT(clock.peek(), base + 10ms);
  EXPECT_GE(clock.peek(), base + 10ms - 200us);
  clock.sleepUntil(clock.peek() + 50us);  // the next character's preparation
  pacer.settle();
  EXPECT_GE(clock.peek(), base + 10ms);
  EXPECT_LE(clock.peek(), base + 10ms + 2us);
  const Nanos settled = clock.peek();
  pacer.settle();
  EXPECT_LE(clock.peek() - settled, 2us);

  pacer.delayOpen(60);
  clock.sleepUntil(base + 20ms + 300us);
  pacer.settle();
  EXPECT_LE(clock.peek(), base + 20ms + 302us);

  pacer.delayOpen(60);
  pacer.delay(60);
  EXPECT_GE(clock.peek(), base + 40ms);
  EXPECT_LE(clock.peek(), base + 40ms + 2us);

  pacer.setSpinning(false);
  pacer.delayOpen(60);
  EXPECT_GE(clock.peek(), base + 50ms);
}

TEST(Pacer, TimelineRestartsOnlyWhenAskedOrWellLate) {
  // A wait that begins a little late still ends on the old timeline; one that begins
  // more than 5 ms late, or after restart(), is timed from now.
  SteppingClock clock(0ns, 0ns);
  Pacer pacer(clock, [] {}, {});
  pacer.restart();
  const Nanos base = clock.peek();
  pacer.delay(60);  // 10 ms
  clock.sleepUntil(clock.peek() + 3ms);
  pacer.delay(60);
  EXPECT_EQ(base + 20ms, clock.peek());
  clock.sleepUntil(clock.peek() + 6ms);
  pacer.delay(60);
  EXPECT_EQ(base + 36ms, clock.peek());
  clock.sleepUntil(clock.peek() + 1ms);
  pacer.restart();
  pacer.delay(60);
  EXPECT_EQ(base + 47ms, clock.peek());
}

}  // namespace
}  // namespace velkar::platform
