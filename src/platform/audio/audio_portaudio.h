// What the PortAudio backends share (the sidetone plays, the receive capture records):
// the library's session, its probing kept off stderr, the choice of a device by number,
// by name or by a sound server's sink or source name, real-time audio threads, and the
// keeping of a stream through a lost device or a restarted server. Only
// the *_portaudio.cpp files include this.
#pragma once
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/stream_watch.h"

namespace velkar::platform {

/// The sound libraries print their probing to stderr; the operator should see one clear
/// line from us instead, so stderr goes to /dev/null while this lives.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  std::unique_lock<std::mutex> switching_;
  int saved_ = -1;
};

/// Held around every start and end of a session and every opening and closing of a
/// stream: the library's session is shared by all its users, and the sidetone reopens its
/// device from a thread of its own.
std::mutex& libraryLock();

/// Pa_Initialize and Pa_Terminate in pairs (with libraryLock held).
class PaSession {
 public:
  PaSession() : error_(Pa_Initialize()) {}
  ~PaSession() {
    if (error_ == paNoError) Pa_Terminate();
  }
  PaSession(const PaSession&) = delete;
  PaSession& operator=(const PaSession&) = delete;
  PaError error() const { return error_; }

 private:
  PaError error_;
};

enum class Direction { Input, Output };

/// "" is the default device of that direction; a number is a device index; otherwise the
/// exact name, or else the one such device whose name contains the text (any case); or
/// else a sink (output) or source (input) of a running sound server by the same rules,
/// played or recorded through the server's own device with PULSE_SINK or PULSE_SOURCE set.
std::optional<PaDeviceIndex> chooseDevice(const std::string& wanted, Direction direction, std::string& error);

/// Starts the library and chooses the device; nullptr with `error` set when either fails.
/// Call with libraryLock held.
std::unique_ptr<PaSession> openSession(const std::string& wanted, Direction direction, PaDeviceIndex& chosen,
                                       std::string& error);

/// The sinks (output) or sources (input) of the sound server that PULSE_SERVER or the
/// user's session names, as its own tool lists them; empty when none answers.
std::vector<std::string> serverDevices(Direction direction);

/// A sound server's client library moves the samples to the server from a thread of its
/// own ("threaded-ml"); that thread is raised to the audio thread's real-time priority too,
/// where this process may (each such thread once).
void raiseSoundClientThreads();

/// Asks for real-time scheduling of the stream's audio thread where the host API offers
/// it (before the stream starts); without the privilege the thread runs as before.
void askRealtime(PaStream* stream, PaDeviceIndex device);

/// Sets `params.channelCount` to the first of mono, then two channels, that the device takes
/// at one of `rates` (tried in turn), and gives that rate; nullopt when it takes none.
std::optional<double> chooseFormat(Direction direction, PaStreamParameters& params,
                                   std::initializer_list<double> rates);

/// Opens `stream` with `params` in `direction` and starts it, its audio thread real-time
/// when `realtime` (and the sound server's threads raised); on failure nothing is left open.
PaError startStream(PaStream*& stream, Direction direction, const PaStreamParameters& params, double rate,
                    unsigned long framesPerBuffer, PaStreamCallback* callback, void* user, bool realtime);

/// What a watcher thread keeps to hold a stream going: it closes a stream that is lost and
/// opens it again, first a second after it was lost (or after the keeper starts, when it
/// starts without a stream), then every retryAfter() of the time it has been away.
class StreamKeeper {
 public:
  using Clock = std::chrono::steady_clock;
  /// `buffers`: the count the stream's callback raises for each buffer it fills.
  StreamKeeper(const std::atomic<std::uint64_t>& buffers, bool streamOpen)
      : buffers_(buffers), lostAt_(Clock::now()), nextTry_(lostAt_ + retryAfter(Clock::duration::zero())) {
    if (streamOpen) watch_.opened(lostAt_, count());
  }
  /// One look: `streamOpen`, and whether the library calls it `active`. `close()` closes a
  /// lost stream; `reopen()` opens one again and says whether it could; both run with the
  /// sound library's complaints on stderr kept off the terminal. `now` tries a closed one
  /// at once. Says what the stream did, as StreamWatch::look.
  template <class Close, class Reopen>
  StreamWatch::Change look(bool streamOpen, bool active, Close close, Reopen reopen, bool now = false) {
    const auto t = Clock::now();
    if (streamOpen) {
      const StreamWatch::Change change = watch_.look(t, count(), active);
      if (change == StreamWatch::Change::Lost) {
        QuietStderr quiet;
        close();
        lostAt_ = t;
        nextTry_ = t + retryAfter(Clock::duration::zero());
      }
      return change;
    }
    if (now || t >= nextTry_) {
      bool opened = false;
      {
        QuietStderr quiet;
        opened = reopen();
      }
      if (opened) watch_.opened(Clock::now(), count());
      nextTry_ = Clock::now() + retryAfter(Clock::now() - lostAt_);
    }
    return StreamWatch::Change::None;
  }

 private:
  std::uint64_t count() const { return buffers_.load(std::memory_order_relaxed); }
  const std::atomic<std::uint64_t>& buffers_;
  StreamWatch watch_;
  Clock::time_point lostAt_, nextTry_;
};

}  // namespace velkar::platform
