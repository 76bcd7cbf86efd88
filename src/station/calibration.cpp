// The delay-loop calibration. Each run sends PARIS at 30 WPM through the ordinary sending
// path, keyed into the status register so the transmitter stays unkeyed, and is timed
// on the monotonic clock; delayCount is scaled by the run's error until a run is within 2 %.
#include "station/calibration.h"

#include <chrono>
#include <cmath>

#include "core/drawing.h"
#include "morse/sender.h"
#include "morse/timing.h"

namespace velkar::station {

namespace {
constexpr int kCalibrationWpm = 30;
constexpr double kTargetSeconds = 2;
constexpr double kPauseSeconds = 3;

double secondsSince(core::Station& st, double from) { return st.hw.monotonicSeconds() - from; }

/// Waits (for time; keys stay queued) until `seconds` have passed.
void pause(core::Station& st, double seconds) {
  const double t = st.hw.monotonicSeconds();
  for (double passed = 0; passed < seconds; passed = secondsSince(st, t)) {
    const auto left = std::chrono::duration<double>(seconds - passed);
    st.console.waitUntil(st.console.clock().now() + std::chrono::ceil<platform::Nanos>(left));
  }
}

/// A run's length, to the microsecond: finer than a clock reading is worth, and it keeps
/// a run that lasts exactly a band edge from landing a hair either side of it.
double runSeconds(double t1, double t2) { return std::round((t2 - t1) * 1e6) / 1e6; }

/// The error shown for a run, in percent, rounded down to two places. The ratio is only
/// good to a microsecond of the run, so binary noise far below that is dropped first.
double errorPercent(double ratio) { return std::floor(std::round((1 - ratio) * 1e8) / 1e4) / 100; }
}  // namespace

void calibrate(core::Station& st) {
  auto& s = st.state;
  auto& screen = st.screen();

  double ratio = 0;
  int runCount = 0;
  for (;;) {
    core::printCentered(st, "CALIBRATING TRANSMIT SPEED");
    screen.newLine();
    screen.newLine();
    if (runCount != 0) {
      screen.print("Run ");
      screen.printNumber(runCount);
      screen.print(" error = ");
      screen.printNumber(errorPercent(ratio));
      screen.print(" %");
    }
    screen.newLine();
    screen.newLine();
    pause(st, kPauseSeconds);

    // The operator's keying at the calibration speed, into the status register, which
    // ignores the writes; the settings themselves are never touched.
    morse::KeyingSetup keying = morse::keyingOf(s);
    keying.timing = morse::elementTiming(kCalibrationWpm, s.settings.weightFactor, s.settings.delayCount);
    keying.line.address = s.settings.portBase + 1;
    s.sendBuffer = "PARIS";
    screen.newLine();
    const double t1 = st.hw.monotonicSeconds();
    morse::sendTextWith(st, keying);
    const double t2 = st.hw.monotonicSeconds();

    ratio = runSeconds(t1, t2) / kTargetSeconds;
    if (ratio == 0) ratio = 0.1;  // the clock did not move: try ten times as long
    if (ratio > 0.98 && ratio < 1.02) {
      s.screen.calibrationUnsaved = true;  // the main screen says SAVE keeps it
      return;
    }
    s.settings.delayCount = std::floor(s.settings.delayCount / ratio);
    ++runCount;
  }
}

}  // namespace velkar::station
