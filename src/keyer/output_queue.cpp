// The bounded output buffer and its writer thread.
#include "keyer/output_queue.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace velkar::keyer {

// Keeps output away from the threads that produce it: put appends to a shared buffer under a
// mutex, and writeLoop swaps the buffer out under the same mutex but writes it unlocked, so a
// blocked write never holds up put. `wake` tells the writer of new lines or of stopping; `idle`
// tells drain and the destructor that a chunk is finished. QueuedTrace feeds formatted trace lines
// into such a queue.
OutputQueue::OutputQueue(std::size_t capacity, std::function<std::string(std::size_t)> dropNote)
    : state_(std::make_shared<State>()) {
  state_->capacity = capacity;
  state_->dropNote = std::move(dropNote);
}

OutputQueue::~OutputQueue() {
  if (!writer_.joinable()) return;
  {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    // A writer stalled on its output is left behind: the process ends without it.
    state_->idle.wait_for(lock, std::chrono::duration<double>(finishSeconds), [this] { return state_->done; });
  }
  if (state_->done) writer_.join();
  else writer_.detach();
}

void OutputQueue::put(std::string_view line) {
  const std::lock_guard lock(state_->mutex);
  State& s = *state_;
  // A line may fill the buffer exactly: with capacity 10 and 8 bytes held, 2 more fit and 3 are
  // dropped. After a drop, a shorter line can still get in.
  if (s.buffer.size() + line.size() > s.capacity) {
    ++s.dropped;
    ++s.droppedTotal;
    return;
  }
  s.buffer.append(line);
  s.wake.notify_one();
}

// The caller must hold the mutex. The swap empties the buffer without copying it, and the note
// goes into the outgoing text, so it needs no room in the buffer.
std::string OutputQueue::State::takeLocked() {
  std::string out;
  out.swap(buffer);
  if (dropped > 0) {
    out += dropNote(dropped);
    dropped = 0;
  }
  return out;
}

std::string OutputQueue::take() {
  const std::lock_guard lock(state_->mutex);
  return state_->takeLocked();
}

std::size_t OutputQueue::dropped() const {
  const std::lock_guard lock(state_->mutex);
  return state_->droppedTotal;
}

bool OutputQueue::drain(double seconds) {
  if (!writer_.joinable()) return true;
  std::unique_lock lock(state_->mutex);
  State& s = *state_;
  // An empty buffer is not enough: the writer may still be writing the chunk it took, or a drop
  // note may be waiting.
  return s.idle.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&s] { return s.done || (s.buffer.empty() && s.dropped == 0 && !s.writing); });
}

void OutputQueue::startWriter(int fd) {
  if (fd < 0 || writer_.joinable()) return;
  // Signals go to the keying thread, whose waits they end.
  sigset_t all, old;
  sigfillset(&all);
  // A new thread inherits its creator's signal mask, so signals are blocked before the thread
  // exists and restored afterwards. Blocking them inside the thread would leave a gap at its
  // start.
  pthread_sigmask(SIG_BLOCK, &all, &old);
  writer_ = std::thread(writeLoop, state_, fd);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void OutputQueue::writeLoop(std::shared_ptr<State> state, int fd) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->wake.wait(lock, [&] { return !state->buffer.empty() || state->dropped > 0 || state->stopping; });
    if (state->buffer.empty() && state->dropped == 0) break;  // stopping, and all written
    const std::string chunk = state->takeLocked();
    state->writing = true;
    lock.unlock();
    // The only blocking write: here, on its own thread.
    for (std::size_t at = 0; at < chunk.size();) {
      // write may accept only part of the chunk, so `at` advances by what was taken and the rest
      // is tried again.
      const ssize_t n = ::write(fd, chunk.data() + at, chunk.size() - at);
      if (n > 0) at += static_cast<std::size_t>(n);
      else if (n < 0 && errno == EINTR) continue;
      else break;  // the output is gone; what was taken is lost
    }
    lock.lock();
    state->writing = false;
    state->idle.notify_all();
  }
  state->done = true;
  state->idle.notify_all();
}

QueuedTrace::QueuedTrace(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)),
      queue_(1 << 20, [](std::size_t n) { return "# " + std::to_string(n) + " trace lines dropped\n"; }) {
  if (fd_ < 0) throw std::runtime_error("cannot open trace file " + path + ": " + std::strerror(errno));
}

void QueuedTrace::event(platform::Nanos time, const std::string& text) { queue_.put(platform::traceLine(time, text)); }

}  // namespace velkar::keyer
