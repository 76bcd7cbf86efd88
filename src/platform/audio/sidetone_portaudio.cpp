// The sound-card sidetone through PortAudio. The station's thread only stores commands
// in atomics; the audio callback picks them up at the start of each buffer and renders
// the tone generator. Buffers of 64 frames at 48 kHz (1.3 ms) and a suggested latency
// of 5 ms keep the sound within a few milliseconds of the key.
//
// A watcher thread keeps the device: a stream whose callback has stopped coming (the
// sound server went away, the card was unplugged) is closed, and the device is looked
// for again until it plays; the station only reads what the watcher says.
//
//   Starting / Flowing / Lost as StreamWatch judges it (stream_watch.h);
//   Lost --opened (retryAfter: every second at first, then less often; at once on retry())--> Starting
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/audio/audio_portaudio.h"
#include "platform/audio/sidetone.h"
#include "platform/audio/stream_watch.h"
#include "platform/audio/tone_generator.h"
#include "platform/system/stderr_capture.h"

namespace velkar::platform {

namespace {

constexpr double kPreferredRate = 48000;  // [samples per second]
constexpr unsigned long kFramesPerBuffer = 64;
constexpr double kSuggestedLatency = 0.005;  // [s]
constexpr auto kLook = std::chrono::milliseconds(100);

class AudioSidetone final : public Sidetone {
 public:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

  AudioSidetone(std::string wanted, bool realtime) : wanted_(std::move(wanted)), realtime_(realtime) {}

  ~AudioSidetone() override {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    if (stream_) {
      stop();
      Pa_Sleep(15);  // let the last buffers carry the fall, so the line ends without a click
    }
    QuietStderr quiet;
    close();
  }

  /// Opens the device now; false with `error` set when it will not play. `keepTrying`
  /// starts the watcher, which also looks for a device that was not there.
  bool start(std::string& error, bool keepTrying) {
    const bool playing = [&] {
      QuietStderr quiet;
      return open(error);
    }();
    if (!playing)
      setTrouble(error.rfind("no sound output device", 0) == 0 ? "no sound device" : "sound device not playing");
    if (playing || keepTrying) watcher_ = std::thread([this] { watch(); });
    return playing;
  }

  // Only the station's thread writes the command, so reading the sequence and storing
  // the next one need not be one atomic step.
  void tone(int hz, int ticks) override {
    const std::uint64_t seq = (command_.load(std::memory_order_relaxed) >> 32) + 1;
    const std::uint64_t h = static_cast<std::uint64_t>(std::clamp(hz, 0, 0xFFFF));
    const std::uint64_t t = static_cast<std::uint64_t>(std::clamp(ticks, 0, 0xFFFF));
    command_.store((seq << 32) | (h << 16) | t, std::memory_order_release);
  }

  void beep() override { beeps_.fetch_add(1, std::memory_order_release); }

  void stop() noexcept override { tone(0, 0); }

  std::string trouble() override {
    std::lock_guard lock(mutex_);
    return trouble_;
  }

  void retry() override {
    {
      std::lock_guard lock(mutex_);
      retryNow_ = true;
    }
    wake_.notify_all();
  }

 private:
  void setTrouble(const std::string& text) {
    std::lock_guard lock(mutex_);
    trouble_ = text;
  }

  // Starts the library, chooses the device and starts a stream on it; on failure nothing
  // is left open.
  bool open(std::string& error) {
    std::lock_guard lock(libraryLock());
    PaDeviceIndex device = paNoDevice;
    session_ = openSession(wanted_, Direction::Output, device, error);
    if (!session_) return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters out{};
    out.device = device;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = kSuggestedLatency;
    // Mono where the device takes it; otherwise the same sample on two channels.
    const std::optional<double> rate = chooseFormat(Direction::Output, out, {kPreferredRate, info->defaultSampleRate});
    if (!rate) {
      error = std::string("the sound device \"") + info->name + "\" takes no format we can play";
      session_.reset();
      return false;
    }
    channels_ = out.channelCount;
    generator_.emplace(static_cast<int>(*rate));
    // What was asked before this stream is not played late.
    seenCommand_ = command_.load(std::memory_order_acquire);
    seenBeeps_ = beeps_.load(std::memory_order_acquire);
    const PaError e = startStream(stream_, Direction::Output, out, *rate, kFramesPerBuffer, &AudioSidetone::callback,
                                  this, realtime_);
    if (e != paNoError) {
      error = std::string("the sound device \"") + info->name + "\" will not play: " + Pa_GetErrorText(e);
      session_.reset();
      return false;
    }
    return true;
  }

  void close() {
    std::lock_guard lock(libraryLock());
    if (stream_) {
      Pa_AbortStream(stream_);
      Pa_CloseStream(stream_);
      stream_ = nullptr;
    }
    session_.reset();
  }

  // The watcher thread.
  void watch() {
    StreamKeeper keeper(buffers_, stream_ != nullptr);
    std::unique_lock lock(mutex_);
    while (!ending_) {
      wake_.wait_for(lock, kLook, [this] { return ending_ || retryNow_; });
      if (ending_) break;
      const bool now = retryNow_;
      retryNow_ = false;
      lock.unlock();
      const StreamWatch::Change change = keeper.look(
          stream_ != nullptr, stream_ && Pa_IsStreamActive(stream_) == 1, [this] { close(); },
          [this] {
            std::string error;
            return open(error);
          },
          now);
      // Flowing is said only now: until the stream flows, nothing is heard.
      if (change == StreamWatch::Change::Flowing) setTrouble("");
      if (change == StreamWatch::Change::Lost) setTrouble("sound device lost");
      lock.lock();
    }
  }

  static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* self) {
    static_cast<AudioSidetone*>(self)->fill(static_cast<float*>(output), frames);
    return paContinue;
  }

  // The audio thread: no locks, no allocation.
  void fill(float* out, unsigned long frames) {
    buffers_.fetch_add(1, std::memory_order_relaxed);
    const std::uint64_t command = command_.load(std::memory_order_acquire);
    if (command != seenCommand_) {
      seenCommand_ = command;
      generator_->tone(static_cast<int>((command >> 16) & 0xFFFF), static_cast<int>(command & 0xFFFF));
    }
    const std::uint32_t beeps = beeps_.load(std::memory_order_acquire);
    for (; seenBeeps_ != beeps; ++seenBeeps_) generator_->beep();  // each one, however close together
    float mono[256];
    while (frames > 0) {
      const unsigned long n = std::min<unsigned long>(frames, 256);
      generator_->render(mono, n);
      for (unsigned long i = 0; i < n; ++i)
        for (int c = 0; c < channels_; ++c) *out++ = mono[i];
      frames -= n;
    }
  }

  const std::string wanted_;
  const bool realtime_;
  // The stream and what its callback uses: changed by the watcher (or at the start) only
  // while no stream runs.
  std::unique_ptr<PaSession> session_;
  PaStream* stream_ = nullptr;
  int channels_ = 1;
  std::optional<ToneGenerator> generator_;
  std::uint64_t seenCommand_ = 0;  // audio thread only, while a stream runs
  std::uint32_t seenBeeps_ = 0;    // audio thread only, while a stream runs

  std::atomic<std::uint64_t> command_{0};  // sequence << 32 | hz << 16 | ticks
  std::atomic<std::uint32_t> beeps_{0};    // beeps asked for so far
  std::atomic<std::uint64_t> buffers_{0};  // buffers the callback filled, ever

  std::mutex mutex_;  // guards the three below
  std::condition_variable wake_;
  std::string trouble_;
  bool retryNow_ = false;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<Sidetone> makeAudioSidetone(const std::string& device, bool realtime, std::string& error) {
  auto audio = std::make_unique<AudioSidetone>(device, realtime);
  // The default device is waited for when it is not there yet (a sound server that
  // starts later); a device asked for by name must be there at the start.
  if (!audio->start(error, device.empty()) && !device.empty()) return nullptr;
  return audio;
}

std::string audioLibrary() {
  const PaVersionInfo* v = Pa_GetVersionInfo();
  return "PortAudio " + std::to_string(v->versionMajor) + "." + std::to_string(v->versionMinor) + "." +
         std::to_string(v->versionSubMinor);
}

}  // namespace velkar::platform
