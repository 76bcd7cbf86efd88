// Receive capture through PortAudio. The audio callback copies each buffer into a ring
// that only it writes; the station's thread takes from it on every receive pass. Mono
// where the device offers it, otherwise the first channel; 48000 samples/s where the
// device takes it, otherwise its own rate. When the station falls behind by more than
// the ring holds, the oldest audio is what is lost.
//
// A watcher thread keeps the device, as the sidetone's does: a stream whose callback has
// stopped coming (the sound server went away, the card was unplugged) is closed, and the
// device is opened again at the same rate until it records; meanwhile nothing is taken.
//
//   Starting / Flowing / Lost as StreamWatch judges it (stream_watch.h);
//   Lost --opened (retryAfter: every second at first, then less often)--> Starting
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/audio_input.h"
#include "platform/audio/audio_portaudio.h"
#include "platform/audio/stream_watch.h"

namespace velkar::platform {

namespace {

constexpr double kPreferredRate = 48000;  // [samples per second]
constexpr unsigned long kFramesPerBuffer = 256;
constexpr std::size_t kRingSize = 1 << 17;  // [samples] about 2.7 s at 48 kHz
constexpr auto kLook = std::chrono::milliseconds(100);

class AudioCapture final : public AudioInput {
 public:
  AudioCapture(std::string wanted, bool realtime) : wanted_(std::move(wanted)), realtime_(realtime), ring_(kRingSize) {}

  ~AudioCapture() override {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    QuietStderr quiet;
    close();
  }

  /// Opens the device and starts the watcher; false with `error` set when it will not
  /// record (nothing is left open then).
  bool start(std::string& error) {
    if (!open(error, std::nullopt)) return false;
    watcher_ = std::thread([this] { watch(); });
    return true;
  }

  int sampleRate() const override { return rate_; }

  void restart(Nanos) override { read_ = written_.load(std::memory_order_acquire); }

  std::size_t take(Nanos, float* out, std::size_t max) override {
    const std::uint64_t written = written_.load(std::memory_order_acquire);
    if (written - read_ > kRingSize) read_ = written - kRingSize;  // overrun: skip what was overwritten
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(written - read_, max));
    for (std::size_t i = 0; i < n; ++i) out[i] = ring_[(read_ + i) % kRingSize];
    read_ += n;
    return n;
  }

  std::string describe() const override { return name_; }

 private:
  // Starts the library, chooses the device and starts a stream on it, at `rate` when one
  // is given (a reopening: the receiver was made for the first stream's rate); on failure
  // nothing is left open.
  bool open(std::string& error, std::optional<int> rate) {
    std::lock_guard lock(libraryLock());
    PaDeviceIndex device = paNoDevice;
    session_ = openSession(wanted_, Direction::Input, device, error);
    if (!session_) return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    if (!rate) name_ = info->name;  // the station's messages name the first device
    PaStreamParameters in{};
    in.device = device;
    in.sampleFormat = paFloat32;
    in.suggestedLatency = info->defaultLowInputLatency;
    // Mono where the device takes it; a reopening only at the first stream's rate.
    const std::optional<double> chosen =
        rate ? chooseFormat(Direction::Input, in, {static_cast<double>(*rate)})
             : chooseFormat(Direction::Input, in, {kPreferredRate, info->defaultSampleRate});
    if (!chosen) {
      error = std::string("the sound device \"") + info->name + "\" takes no format we can record";
      session_.reset();
      return false;
    }
    if (!rate) rate_ = static_cast<int>(*chosen);  // a reopening keeps it: the station reads it at any time
    channels_ = in.channelCount;
    const PaError e =
        startStream(stream_, Direction::Input, in, rate_, kFramesPerBuffer, &AudioCapture::callback, this, realtime_);
    if (e != paNoError) {
      error = std::string("the sound device \"") + info->name + "\" will not record: " + Pa_GetErrorText(e);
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
      wake_.wait_for(lock, kLook, [this] { return ending_; });
      if (ending_) break;
      lock.unlock();
      keeper.look(
          stream_ != nullptr, stream_ && Pa_IsStreamActive(stream_) == 1, [this] { close(); },
          [this] {
            std::string error;
            return open(error, rate_);
          });
      lock.lock();
    }
  }

  static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* self) {
    static_cast<AudioCapture*>(self)->store(static_cast<const float*>(input), frames);
    return paContinue;
  }

  // The audio thread: no locks, no allocation.
  void store(const float* in, unsigned long frames) {
    buffers_.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t w = written_.load(std::memory_order_relaxed);
    for (unsigned long i = 0; i < frames; ++i)
      ring_[(w + i) % kRingSize] = in ? in[i * static_cast<unsigned>(channels_)] : 0.0f;
    written_.store(w + frames, std::memory_order_release);
  }

  const std::string wanted_;
  const bool realtime_;
  // The stream and what its callback uses: changed by the watcher (or at the start) only
  // while no stream runs.
  std::unique_ptr<PaSession> session_;
  PaStream* stream_ = nullptr;
  std::string name_;
  int rate_ = 48000;
  int channels_ = 1;
  std::vector<float> ring_;
  std::atomic<std::uint64_t> written_{0};  // [samples] ever stored; the audio thread's
  std::atomic<std::uint64_t> buffers_{0};  // buffers the callback filled, ever
  std::uint64_t read_ = 0;                 // [samples] ever taken; the station's

  std::mutex mutex_;  // guards ending_
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<AudioInput> openAudioCapture(const std::string& device, bool realtime, std::string& error) {
  auto capture = std::make_unique<AudioCapture>(device, realtime);
  bool recording = false;
  {
    QuietStderr quiet;
    recording = capture->start(error);
  }
  if (!recording) return nullptr;  // ended here, once stderr is back: its end quiets stderr itself
  return capture;
}

}  // namespace velkar::platform
