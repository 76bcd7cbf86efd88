// Time for the whole station: a monotonic reading for pacing and measuring, and the
// UTC wall clock for the clock line and the log. Times are nanoseconds since an
// arbitrary origin; the wall clock is plain UTC.
#pragma once
#include <chrono>
#include <string>

namespace velkar::platform {

using Nanos = std::chrono::nanoseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  /// Monotonic time; never goes backwards.
  virtual Nanos now() const = 0;
  /// Returns when now() >= t (at once when t has passed).
  virtual void sleepUntil(Nanos t) = 0;
  /// Current UTC time.
  virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

/// The system's clocks: CLOCK_MONOTONIC and the real-time clock.
class RealClock final : public Clock {
 public:
  Nanos now() const override;
  void sleepUntil(Nanos t) override;
  std::chrono::system_clock::time_point wallNow() const override;
};

/// A clock that moves only when the program waits: tests get exact, instant time.
class VirtualClock final : public Clock {
 public:
  /// Starts at `wallStart` (UTC) with a monotonic reading of 1000 s.
  explicit VirtualClock(std::chrono::system_clock::time_point wallStart =
                            std::chrono::sys_days{std::chrono::year{2026} / 6 / 15} + std::chrono::hours{12});
  Nanos now() const override { return now_; }
  void sleepUntil(Nanos t) override {
    if (t > now_) now_ = t;
  }
  std::chrono::system_clock::time_point wallNow() const override;
  /// Moves time forward by `d`.
  void advance(Nanos d) { now_ += d; }
  /// Sets the wall clock alone by `d` (back when negative), as a time-setting would.
  void stepWall(Nanos d) { wallStart_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d); }

 private:
  Nanos now_{std::chrono::seconds{1000}};
  Nanos origin_{std::chrono::seconds{1000}};
  std::chrono::system_clock::time_point wallStart_;
};

/// Seconds since UTC midnight, with sub-millisecond resolution.
double clockSeconds(const Clock& clock);
/// "MM-DD-YYYY" in UTC.
std::string dateText(const Clock& clock);
/// "HH:MM:SS" in UTC, 24-hour.
std::string timeText(const Clock& clock);

}  // namespace velkar::platform
