// CW receive from the key line: samples the line once per Pacer pass, measures key-down
// and key-up periods in passes, classifies dots and dashes against a tracked dot estimate,
// and prints each finished character in the text window. Every duration here is a count
// of passes.
#pragma once
#include <functional>
#include <string>

#include "platform/system/pacer.h"
#include "platform/terminal/console.h"
#include "receive/level_source.h"

namespace velkar::receive {

/// Told of every character receive prints after its banner: decoded characters and word
/// spaces. Receive from audio may take back what it printed last: one '\b' per character.
using PrintObserver = std::function<void(char)>;

/// The first dot estimate [passes]: floor(50 / (speedWpm * 100) * delayCount), in that order.
int entryDitEstimate(int speedWpm, double delayCount);

/// What the key-line receiver is set up with when it starts.
struct KeyLineSettings {
  int speedWpm = 14;
  double delayCount = 6000;
  int idleReading = 0xE0;  // the line's two readings, found when the port was set up
  int activeReading = 0xE1;
};

/// F9 from the key line: receives into the text window until a key is pressed; the key is
/// consumed and the window cleared. Its counts are kept here while it runs.
class KeyLineReceiver {
 public:
  KeyLineReceiver(platform::Console& console, platform::Pacer& pacer, LevelSource& line,
                  const KeyLineSettings& settings, PrintObserver observer = {})
      : console_(console), pacer_(pacer), line_(line), settings_(settings), observer_(std::move(observer)) {}

  void run();

  int ditEstimate() const { return ditEstimate_; }         // [passes]
  int periodCount() const { return periodCount_; }         // [passes]
  const std::string& pattern() const { return pattern_; }  // the character's elements so far

 private:
  void loop();
  bool sample(int& reading);
  void count();
  void release();
  bool settle();
  void shown();

  platform::Console& console_;
  platform::Pacer& pacer_;
  LevelSource& line_;
  KeyLineSettings settings_;
  PrintObserver observer_;
  int ditEstimate_ = 0;
  int periodCount_ = 0;
  std::string pattern_;
};

}  // namespace velkar::receive
