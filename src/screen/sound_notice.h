// The sound system on the station's screen: row 20, left of the receive status, says in a
// few words of our own when the sidetone cannot sound ("Sidetone: sound device lost") and
// when it is back; what the sound libraries write to stderr goes to the trace instead.
// Shown on the main screen and in keyboard mode only, where row 20 is free.
#pragma once
#include <string>

#include "core/station.h"
#include "platform/system/stderr_capture.h"
#include "platform/system/trace.h"

namespace velkar::screen {

class SoundNotices {
 public:
  static constexpr int kRow = 20;
  static constexpr int kWidth = 50;          // [columns] from column 1; the receive status keeps the rest
  static constexpr double kBackSeconds = 5;  // how long "back" stays shown

  /// `capture` and `trace` may be null (stderr not captured, no trace).
  SoundNotices(core::Station& st, platform::StderrCapture* capture, platform::Trace* trace)
      : st_(st), capture_(capture), trace_(trace) {}
  /// One look, at most every 100 ms of the station's clock: hands the captured lines to the
  /// trace and shows a change of the sidetone's trouble.
  void poll();

 private:
  void show(const std::string& text);
  bool mainScreenUp() const;

  core::Station& st_;
  platform::StderrCapture* capture_;
  platform::Trace* trace_;
  platform::Nanos lastLook_{-1'000'000'000'000};
  std::string trouble_;  // the trouble last seen
  std::string pending_;  // said when the main screen is up; "" when nothing waits
  std::string shown_;    // what row 20 shows of ours
  double backAt_ = -1;   // [s] monotonic, when "back" was shown
  bool sidetoneWasOn_ = false;
};

}  // namespace velkar::screen
