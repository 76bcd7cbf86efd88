// The rig's polling thread. The thread is the only caller of the backend; everyone else
// leaves a request under the mutex and wakes it through a pipe, which a crash handler may
// write to as well. PTT requests go before readings, so a message never waits for a poll.
#include "platform/ports/rig.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace velkar::platform {

namespace {

// Atomic because a signal handler reads it, and a handler must not take a lock.
std::atomic<Rig*> gCrashRig{nullptr};

bool wholeNumber(const std::string& text, int lo, int hi, int& out) {
  // Nine digits at most, so the value stays within an int and atoi cannot overflow. A number
  // outside lo..hi is still written to out; only the return value tells.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::atoi(text.c_str());
  return out >= lo && out <= hi;
}

}  // namespace

std::optional<RigAddress> parseRigAddress(const std::string& text, std::string& error) {
  RigAddress a;
  if (text == "net" || text.rfind("net:", 0) == 0) {
    // net[:HOST[:PORT]]; an IPv6 host goes in brackets, as rigctld's clients write it.
    std::string host = text.size() > 4 ? text.substr(4) : "";
    int port = kRigctldPort;
    const auto colon = host.rfind(':');
    // A colon with a ']' after it belongs to the bracketed address: "[::1]" keeps the default
    // port, while "[::1]:4533" splits at the last colon.
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
      if (!wholeNumber(host.substr(colon + 1), 1, 65535, port)) {
        error = "--rig net: the port is a number from 1 to 65535: " + text;
        return std::nullopt;
      }
      host.erase(colon);
    }
    a.model = kNetRigModel;
    a.device = (host.empty() ? std::string("localhost") : host) + ":" + std::to_string(port);
    return a;
  }
  const auto colon = text.find(':');
  if (colon == std::string::npos || !wholeNumber(text.substr(0, colon), 1, 999999999, a.model) ||
      colon + 1 >= text.size()) {
    error = "--rig wants MODEL:DEVICE[:BAUD] (velkar --list-rigs gives the models) or net[:HOST[:PORT]]: " + text;
    return std::nullopt;
  }
  a.device = text.substr(colon + 1);
  const auto baud = a.device.rfind(':');
  if (baud != std::string::npos) {
    if (!wholeNumber(a.device.substr(baud + 1), 50, 4000000, a.baud)) {
      error = "--rig: the baud rate is a number (4800, 9600, 38400, ...): " + text;
      return std::nullopt;
    }
    a.device.erase(baud);
  }
  // Reached by text such as "1::9600", where taking off the baud rate leaves nothing.
  if (a.device.empty()) {
    error = "--rig: no device: " + text;
    return std::nullopt;
  }
  return a;
}

std::string frequencyText(double hz) {
  // Rounds to the nearest 10 Hz: 14025296 becomes 1402530 tens, which splits into 14, 025 and 30
  // and prints as "14.025.30".
  const long long tens = static_cast<long long>(hz / 10 + 0.5);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%lld.%03lld.%02lld", tens / 100000, tens / 100 % 1000, tens % 100);
  return buf;
}

Rig::Rig(std::unique_ptr<RigBackend> backend, std::chrono::milliseconds every, std::chrono::milliseconds retryEvery)
    : backend_(std::move(backend)), every_(every), retryEvery_(retryEvery) {
  // Non-blocking at both ends: a full pipe cannot stall whoever wakes the thread, and draining it
  // ends once it is empty. Without a pipe the thread still works, but sees a request only when its
  // sleep runs out.
  if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds_[0] = wakeFds_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

Rig::~Rig() {
  Rig* self = this;
  // Disarms only if this rig is the armed one; a failed exchange overwrites its first argument,
  // hence the local copy.
  gCrashRig.compare_exchange_strong(self, nullptr);
  // Comes before stop_ is set, while the thread still serves requests. The pipe is closed only
  // after the join, because the thread polls it until it ends.
  dropPtt(std::chrono::seconds(1));
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake();
  thread_.join();
  for (int fd : wakeFds_)
    if (fd >= 0) ::close(fd);
}

void Rig::wake() noexcept {
  const char byte = 1;
  if (wakeFds_[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(wakeFds_[1], &byte, 1);
  }
}

std::string Rig::waitOpen(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // On a timeout the state is still Opening, so the result is "", the same as for a rig that
  // answers.
  changed_.wait_for(lock, limit, [this] { return opened_; });
  return status_.state == RigStatus::State::Failed ? status_.problem : "";
}

RigStatus Rig::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool Rig::waitFor(std::chrono::milliseconds limit, bool pttUp) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    // Gives up early when the rig is not answering or the thread is stopping. The thread takes the
    // mutex between storing pttUp_ and notifying, so a change made in its loop cannot slip past a
    // waiter.
    return pttUp_.load() == pttUp || status_.state != RigStatus::State::Answering || stop_;
  }) && pttUp_.load() == pttUp;
}

bool Rig::raisePtt(std::chrono::milliseconds limit) {
  {
    std::lock_guard lock(mutex_);
    // The wish stays set even when this returns false: a lost rig is keyed once it reopens, unless
    // a drop comes first.
    wantPtt_ = true;
    dropAt_.reset();
    if (status_.state != RigStatus::State::Answering) return false;
  }
  wake();
  return waitFor(limit, true);
}

void Rig::dropPttAt(SteadyTime when) {
  {
    std::lock_guard lock(mutex_);
    if (!wantPtt_) return;
    dropAt_ = when;
  }
  wake();
}

void Rig::dropPtt(std::chrono::milliseconds limit) noexcept {
  try {
    {
      std::lock_guard lock(mutex_);
      wantPtt_ = false;
      dropAt_.reset();
    }
    if (!pttUp_.load()) return;
    wake();
    waitFor(limit, false);
  } catch (...) {}
}

void Rig::armCrashDrop(Rig* rig) noexcept { gCrashRig.store(rig); }

// Keeps to atomics, write and nanosleep; the interrupted thread may hold the mutex, so locking
// here could deadlock. The wait is 100 ticks of 10 ms.
void Rig::dropPttFromSignal() noexcept {
  Rig* rig = gCrashRig.load();
  if (!rig || !rig->pttUp_.load()) return;
  rig->crashDrop_.store(true);
  rig->wake();
  // The thread drops PTT; it may be mid-call to the rig, so it gets a second.
  for (int i = 0; i < 100 && rig->pttUp_.load(); ++i) {
    const timespec tick{0, 10'000'000};
    ::nanosleep(&tick, nullptr);
  }
}

// Each pass copies the requests under the mutex, calls the backend without it, then publishes the
// outcome under it again. Holding the mutex across a backend call would make status() and the PTT
// calls wait for the rig.
void Rig::run() {
  using Clock = std::chrono::steady_clock;
  bool open = false;
  SteadyTime nextRead = Clock::now();
  SteadyTime nextOpen = nextRead;
  for (;;) {
    // What is asked for now.
    bool want = false, stop = false;
    std::optional<SteadyTime> dropAt;
    {
      std::lock_guard lock(mutex_);
      if (dropAt_ && Clock::now() >= *dropAt_) {
        wantPtt_ = false;
        dropAt_.reset();
      }
      // crashDrop_ is never cleared, so from then on every pass cancels any new wish for PTT.
      if (crashDrop_.load()) wantPtt_ = false;
      want = wantPtt_;
      stop = stop_;
      dropAt = dropAt_;
    }
    // A stop with PTT still up goes on through the pass, so that the drop can reach the rig first.
    if (stop && !(open && pttUp_.load())) break;

    std::string problem;
    bool read = false;
    RigReading reading;
    if (!open && Clock::now() >= nextOpen) {
      problem = backend_->open();
      open = problem.empty();
      nextRead = Clock::now();
      if (!open) nextOpen = Clock::now() + retryEvery_;
    }
    // Compares the wish with what the rig last took, so repeated requests cost no call. A failure
    // here also skips the reading and closes the rig below.
    if (open && want != pttUp_.load()) {
      problem = backend_->setPtt(want);
      if (problem.empty()) pttUp_.store(want);
    }
    if (open && problem.empty() && !stop && Clock::now() >= nextRead) {
      problem = backend_->read(reading);
      read = problem.empty();
      // Counted from the end of the reading, so a slow rig still gets a full pause between polls.
      nextRead = Clock::now() + every_;
    }
    if (open && !problem.empty()) {
      backend_->close();
      open = false;
      nextOpen = Clock::now() + retryEvery_;
    }
    if (!open) pttUp_.store(false);  // a rig that went away is asked afresh when it returns

    bool failedAtStart = false;
    {
      std::lock_guard lock(mutex_);
      if (!opened_) {
        opened_ = true;
        // The first pass also takes the first reading, so a rig that opens but fails that reading
        // counts as failed at the start and ends the thread.
        failedAtStart = !open;
        if (failedAtStart) {
          status_.state = RigStatus::State::Failed;
          status_.problem = problem;
        }
      }
      if (!failedAtStart) {
        if (open) {
          status_.state = RigStatus::State::Answering;
          status_.problem.clear();
        } else if (!problem.empty() && status_.state != RigStatus::State::Lost) {
          // Noted once, with the reason it was lost; the quiet retries change nothing.
          status_.state = RigStatus::State::Lost;
          status_.problem = problem;
        }
        if (read) {
          status_.hz = reading.hz;
          status_.mode = reading.mode;
        }
      }
    }
    changed_.notify_all();
    if (failedAtStart || (stop && !pttUp_.load())) break;

    // Sleep until the next reading, reopening or PTT drop, or until woken.
    SteadyTime until = open ? nextRead : nextOpen;
    if (dropAt && *dropAt < until) until = *dropAt;
    if (open && want != pttUp_.load()) until = Clock::now();  // the PTT call failed: try again
    // The cast drops the fraction, so the poll gets one millisecond more: 499.6 ms left becomes
    // 499, then 500, and the thread does not wake just short of its deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{wakeFds_[0], POLLIN, 0};
    if (left > 0) ::poll(&p, wakeFds_[0] >= 0 ? 1 : 0, static_cast<int>(left) + 1);
    char drain[64];
    // Several wakes collapse into one pass. No request is lost with the bytes, since each is
    // stored before its wake and the next pass reads it afresh.
    while (wakeFds_[0] >= 0 && ::read(wakeFds_[0], drain, sizeof drain) > 0) {}
  }
  if (open) backend_->close();
  pttUp_.store(false);
  changed_.notify_all();
}

}  // namespace velkar::platform
