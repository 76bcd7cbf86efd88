// The receive loop. One pass is one key poll, one read of the control register and one
// Pacer pass; the line is compared in full with the two readings taken when the port was
// set up. Printing a character happens between passes and is kept off the timeline.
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

class Receiver {
 public:
  Receiver(core::Station& st, const PrintObserver& observer) : st_(st), s_(st.state), observer_(observer) {}

  void run() {
    st_.screen().clearWindow();
    st_.screen().print("RECEIVE: ");
    s_.receive.ditEstimate = entryDitEstimate(s_.settings.speedWpm, s_.settings.delayCount);
    s_.receive.periodCount = 0;
    s_.receive.receivedPattern.clear();
    shown();
    loop();
    // A key ended receive: it has been consumed; what is still unfinished is dropped.
    st_.screen().clearWindow();
  }

 private:
  // Runs until a key is pressed; there is no other way out.
  void loop() {
    Phase phase = Phase::Waiting;
    int reading = 0;
    for (;;) {
      if (!sample(reading)) return;
      switch (phase) {
        case Phase::Waiting:
          if (reading != s_.port.controlBit0Clear) {
            s_.receive.periodCount = 0;
            s_.receive.receivedPattern.clear();
            if (!settle()) return;
            phase = Phase::KeyDown;
          }
          break;
        case Phase::KeyDown:
          if (reading == s_.port.controlBit0Clear) {
            release();
            if (!settle()) return;
            phase = Phase::KeyUp;
          } else {
            count();
          }
          break;
        case Phase::KeyUp:
          if (reading == s_.port.controlBit0Set) {
            s_.receive.periodCount = 0;
            phase = Phase::KeyDown;
          } else {
            count();
            if (s_.receive.periodCount > 2 * s_.receive.ditEstimate) {
              const char c = decodeCharacter(st_, s_.receive.receivedPattern);
              if (observer_) observer_(c);
              shown();
              phase = Phase::Gap;
            }
          }
          break;
        case Phase::Gap:
          count();
          if (s_.receive.periodCount > 4 * s_.receive.ditEstimate) {
            st_.screen().print(" ");
            if (observer_) observer_(' ');
            shown();
            phase = Phase::Waiting;
          } else if (reading == s_.port.controlBit0Set) {
            phase = Phase::Waiting;
          }
          break;
      }
    }
  }

  // One polling pass: false when a key is waiting (it is taken and ends receive).
  bool sample(int& reading) {
    if (!st_.console.pollKey().empty()) return false;
    reading = st_.hw.portRead(s_.port.controlPort);
    st_.hw.pacer().pass();
    // Shows what an F1 handler did to the window at once; a no-op when nothing changed.
    st_.console.render();
    return true;
  }

  void count() {
    if (s_.receive.periodCount < kCountLimit) ++s_.receive.periodCount;
  }

  // A key-down period of periodCount passes has ended: a dot or a dash, and the estimate
  // moves a fifth of the way towards that element's own dot length (a dash is three dots).
  void release() {
    const int p = s_.receive.periodCount;
    int& d = s_.receive.ditEstimate;
    if (p > 2 * d) {
      s_.receive.receivedPattern += '-';
      d = (12 * d + p) / 15;
    } else {
      s_.receive.receivedPattern += '.';
      d = (4 * d + p) / 5;
    }
  }

  // A short dead time after an edge, so contact bounce is not taken for an element. The
  // passes it takes count into the period that follows. False when a key ended receive.
  bool settle() {
    s_.receive.periodCount = 0;
    const int passes = s_.receive.ditEstimate / 2;
    for (int i = 0; i < passes; ++i) {
      int reading = 0;
      if (!sample(reading)) return false;
      if (reading == 0) break;
      ++s_.receive.periodCount;
    }
    return true;
  }

  // After printing: show it, and start the timeline afresh so the work is not counted.
  void shown() {
    st_.console.render();
    st_.hw.pacer().restart();
  }

  core::Station& st_;
  core::ProgramState& s_;
  const PrintObserver& observer_;
};

}  // namespace

int entryDitEstimate(int speedWpm, double delayCount) {
  const double estimate = std::floor(50.0 / (speedWpm * 100.0) * delayCount);
  // A timing constant far out of range must not make a count that cannot be held.
  if (!(estimate > 0)) return 0;
  if (estimate > kCountLimit / 3) return kCountLimit / 3;
  return static_cast<int>(estimate);
}

void receiveMorse(core::Station& st, const PrintObserver& observer) {
  if (st.state.receive.fromAudio) {
    st.state.receive.fromAudio(observer);
    return;
  }
  Receiver(st, observer).run();
}

}  // namespace velkar::receive
