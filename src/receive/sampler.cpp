// The key-line receive loop. One pass is one key poll, one read of the line and one Pacer
// pass; the reading is compared in full with the two readings taken when the port was set
// up. Printing a character happens between passes and is kept off the timeline.
#include "receive/sampler.h"

#include <cmath>
#include <string_view>

#include "receive/decoder.h"

namespace velkar::receive {

namespace {

// Counts stop growing here, about 15 hours of passes, so that a key held down for days
// (or a line that reads neither value) cannot overflow the tracking arithmetic: the
// estimate stays below a third of it, and 12 x estimate + count stays in range.
constexpr int kCountLimit = 0x7FFFFFFF / 16;

//                line not idle (Settle)
//   +---------+ ----------------------> +----------+
//   | Waiting |                         | Key down | <-------+
//   +---------+                         +----------+         |
//        ^                    line idle:     |               | line active
//        |               Release, Settle     v               |
//        |                              +----------+         |
//        |                              |  Key up  | --------+
//        |                              +----------+
//        |  line active, or                  |  count > 2 estimates:
//        |  count > 4 estimates              v  decode the pattern
//        |  (then print a blank)        +----------+
//        +----------------------------- |   Gap    |
//                                       +----------+
//
// Key up and Gap count on from the same figure, so the word space is measured from the
// end of the last element. A key-down seen in Gap starts its character on the next pass.
enum class Phase { Waiting, KeyDown, KeyUp, Gap };

}  // namespace

void KeyLineReceiver::run() {
  platform::Screen& screen = console_.screen();
  screen.clearWindow();
  screen.print("RECEIVE: ");
  ditEstimate_ = entryDitEstimate(settings_.speedWpm, settings_.delayCount);
  periodCount_ = 0;
  pattern_.clear();
  shown();
  loop();
  // A key ended receive: it has been consumed; what is still unfinished is dropped.
  screen.clearWindow();
}

// Runs until a key is pressed; there is no other way out.
void KeyLineReceiver::loop() {
  const int idle = settings_.idleReading, active = settings_.activeReading;
  Phase phase = Phase::Waiting;
  int reading = 0;
  for (;;) {
    if (!sample(reading)) return;
    switch (phase) {
      case Phase::Waiting:
        if (reading != idle) {
          periodCount_ = 0;
          pattern_.clear();
          if (!settle()) return;
          phase = Phase::KeyDown;
        }
        break;
      case Phase::KeyDown:
        if (reading == idle) {
          release();
          if (!settle()) return;
          phase = Phase::KeyUp;
        } else {
          count();
        }
        break;
      case Phase::KeyUp:
        if (reading == active) {
          periodCount_ = 0;
          phase = Phase::KeyDown;
        } else {
          count();
          if (periodCount_ > 2 * ditEstimate_) {
            const char c = decodeCharacter(console_.screen(), pattern_);
            if (observer_) observer_(c);
            shown();
            phase = Phase::Gap;
          }
        }
        break;
      case Phase::Gap:
        count();
        if (periodCount_ > 4 * ditEstimate_) {
          console_.screen().print(" ");
          if (observer_) observer_(' ');
          shown();
          phase = Phase::Waiting;
        } else if (reading == active) {
          phase = Phase::Waiting;
        }
        break;
    }
  }
}

// One polling pass: false when a key is waiting (it is taken and ends receive).
bool KeyLineReceiver::sample(int& reading) {
  if (!console_.pollKey().none()) return false;
  reading = line_.read();
  pacer_.pass();
  // Shows what an F1 handler did to the window at once; a no-op when nothing changed.
  console_.render();
  return true;
}

void KeyLineReceiver::count() {
  if (periodCount_ < kCountLimit) ++periodCount_;
}

// A key-down period of periodCount passes has ended: a dot or a dash, and the estimate
// moves a fifth of the way towards that element's own dot length (a dash is three dots).
void KeyLineReceiver::release() {
  const int p = periodCount_;
  int& d = ditEstimate_;
  if (p > 2 * d) {
    pattern_ += '-';
    d = (12 * d + p) / 15;
  } else {
    pattern_ += '.';
    d = (4 * d + p) / 5;
  }
}

// A short dead time after an edge, so contact bounce is not taken for an element. The
// passes it takes count into the period that follows. False when a key ended receive.
bool KeyLineReceiver::settle() {
  periodCount_ = 0;
  const int passes = ditEstimate_ / 2;
  for (int i = 0; i < passes; ++i) {
    int reading = 0;
    if (!sample(reading)) return false;
    if (reading == 0) break;
    ++periodCount_;
  }
  return true;
}

// After printing: show it, and start the timeline afresh so the work is not counted.
void KeyLineReceiver::shown() {
  console_.render();
  pacer_.restart();
}

int entryDitEstimate(int speedWpm, double delayCount) {
  const double estimate = std::floor(50.0 / (speedWpm * 100.0) * delayCount);
  // A timing constant far out of range must not make a count that cannot be held.
  if (!(estimate > 0)) return 0;
  if (estimate > kCountLimit / 3) return kCountLimit / 3;
  return static_cast<int>(estimate);
}

}  // namespace velkar::receive
