// Whatever the process writes to stderr while a full-screen terminal is up (the sound
// libraries write there from their own threads) goes into a pipe that the station reads,
// never over the screen. Lines come out whole; the pipe never blocks a writer.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace velkar::platform {

/// Held by whatever points file descriptor 2 elsewhere for a while (this capture, the
/// sound backends' quiet probing), so two threads never swap it at once.
std::mutex& stderrSwitchLock();

class StderrCapture {
 public:
  /// Sends file descriptor 2 into the pipe (when no pipe can be made, stderr stays as it is).
  StderrCapture();
  /// Gives file descriptor 2 back; what was written since the last take is kept for held().
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  /// The lines written since the last call, each without its line end, blanks trimmed and
  /// empty ones dropped; a line not yet ended waits for its end (or for kLongLine characters).
  std::vector<std::string> take();
  /// Gives file descriptor 2 back now (before the terminal is restored); safe to call twice.
  void release();
  /// Every line taken so far, in a condensed form for the report on the way out: each
  /// distinct text once, with how often it came ("... (3 times)"), at most `max` of them.
  std::vector<std::string> summary(std::size_t max) const;

  static constexpr std::size_t kLongLine = 300;
  static constexpr std::size_t kDistinct = 64;

 private:
  void drain();
  int readFd_ = -1;
  int saved_ = -1;  // the real stderr while the pipe stands in for it
  std::string partial_;
  std::vector<std::string> ready_;
  std::vector<std::pair<std::string, int>> seen_;  // distinct lines in the order they first came
  int unseen_ = 0;                                 // lines past the distinct ones kept (kDistinct)
};

}  // namespace velkar::platform
