// Output that must never hold up keying: the daemon's messages and its trace are put into
// a bounded buffer, and a thread of their own writes them out. An output nobody reads (a
// pipe, a terminal stopped with Ctrl+S) then stalls only that thread; lines that do not
// fit are dropped, counted, and the count is written once the output moves again.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/system/trace.h"

namespace velkar::keyer {

class OutputQueue {
 public:
  /// `dropNote` makes the line that says how many lines were dropped.
  OutputQueue(std::size_t capacity, std::function<std::string(std::size_t dropped)> dropNote);
  /// Gives the writer `finishSeconds` to write what is left, then leaves it behind.
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  /// Appends `line` whole if it fits, otherwise drops it; never writes and never waits
  /// for the writer (the lock is held only to append or to take the buffer).
  void put(std::string_view line);
  /// Starts writing to `fd` from a thread that has every signal blocked (after detaching:
  /// a thread does not survive a fork). Until then, and without it, lines are only kept.
  void startWriter(int fd);
  /// What is buffered, emptied (for tests, and when there is no writer); the drop note
  /// follows when lines were dropped.
  std::string take();
  /// Lines dropped so far.
  std::size_t dropped() const;
  /// Waits up to `seconds` for the writer to have written everything (before the process
  /// stops, so the output is up to date while it is stopped); true when it has.
  bool drain(double seconds);

  double finishSeconds = 1.0;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::string buffer;
    std::size_t capacity = 0;
    std::size_t dropped = 0, droppedTotal = 0;
    bool stopping = false, done = false, writing = false;
    std::function<std::string(std::size_t)> dropNote;
    std::string takeLocked();
  };
  static void writeLoop(std::shared_ptr<State> state, int fd);

  std::shared_ptr<State> state_;  // shared with the writer, which may outlive this object
  std::thread writer_;
};

/// The trace file through an OutputQueue: "123.456789 out 378 01" lines, appended.
class QueuedTrace final : public platform::Trace {
 public:
  /// Throws std::runtime_error when the file cannot be opened.
  explicit QueuedTrace(const std::string& path);
  /// The descriptor is left open: a writer left behind may still use it, and the end of
  /// the process closes it.
  ~QueuedTrace() override = default;
  QueuedTrace(const QueuedTrace&) = delete;
  QueuedTrace& operator=(const QueuedTrace&) = delete;
  void event(platform::Nanos time, const std::string& text) override;
  /// The file's descriptor, for a crash handler's last line.
  int fd() const { return fd_; }
  /// Writing starts here (after detaching).
  void startWriter() { queue_.startWriter(fd_); }
  bool drain(double seconds) { return queue_.drain(seconds); }

 private:
  int fd_ = -1;
  OutputQueue queue_;
};

}  // namespace velkar::keyer
