// Receive capture through PortAudio. The audio callback copies each buffer into a ring
// that only it writes; the station's thread takes from it on every receive pass. Mono
// where the device offers it, otherwise the first channel; 48000 samples/s where the
// device takes it, otherwise its own rate. When the station falls behind by more than
// the ring holds, the oldest audio is what is lost.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/audio_input.h"
#include "platform/audio/audio_portaudio.h"

namespace velkar::platform {

namespace {

constexpr double kPreferredRate = 48000;  // [samples per second]
constexpr unsigned long kFramesPerBuffer = 256;
constexpr std::size_t kRingSize = 1 << 17;  // [samples] about 2.7 s at 48 kHz

class AudioCapture final : public AudioInput {
 public:
  explicit AudioCapture(std::unique_ptr<PaSession> session) : session_(std::move(session)), ring_(kRingSize) {}

  /// Opens and starts the stream (its thread real-time when asked); false with `error`
  /// set when the device will not record.
  bool open(PaDeviceIndex device, bool realtime, std::string& error) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    name_ = info->name;
    PaStreamParameters in{};
    in.device = device;
    in.sampleFormat = paFloat32;
    in.suggestedLatency = info->defaultLowInputLatency;
    bool found = false;
    for (int channels : {1, 2}) {
      for (double r : {kPreferredRate, info->defaultSampleRate}) {
        in.channelCount = channels;
        if (Pa_IsFormatSupported(&in, nullptr, r) == paFormatIsSupported) {
          rate_ = static_cast<int>(r);
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (!found) {
      error = "the sound device \"" + name_ + "\" takes no format we can record";
      return false;
    }
    channels_ = in.channelCount;
    PaError e =
        Pa_OpenStream(&stream_, &in, nullptr, rate_, kFramesPerBuffer, paClipOff, &AudioCapture::callback, this);
    if (e == paNoError && realtime) askRealtime(stream_, device);
    if (e == paNoError) e = Pa_StartStream(stream_);
    if (e == paNoError && realtime) raiseSoundClientThreads();
    if (e != paNoError) {
      error = "the sound device \"" + name_ + "\" will not record: " + Pa_GetErrorText(e);
      if (stream_) Pa_CloseStream(stream_);
      stream_ = nullptr;
      return false;
    }
    return true;
  }

  ~AudioCapture() override {
    std::lock_guard lock(libraryLock());
    if (stream_) {
      Pa_StopStream(stream_);
      Pa_CloseStream(stream_);
    }
    session_.reset();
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
  static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* self) {
    static_cast<AudioCapture*>(self)->store(static_cast<const float*>(input), frames);
    return paContinue;
  }

  // The audio thread: no locks, no allocation.
  void store(const float* in, unsigned long frames) {
    std::uint64_t w = written_.load(std::memory_order_relaxed);
    for (unsigned long i = 0; i < frames; ++i)
      ring_[(w + i) % kRingSize] = in ? in[i * static_cast<unsigned>(channels_)] : 0.0f;
    written_.store(w + frames, std::memory_order_release);
  }

  std::unique_ptr<PaSession> session_;  // first, so it ends after the stream
  PaStream* stream_ = nullptr;
  std::string name_;
  int rate_ = 48000;
  int channels_ = 1;
  std::vector<float> ring_;
  std::atomic<std::uint64_t> written_{0};  // [samples] ever stored; the audio thread's
  std::uint64_t read_ = 0;                 // [samples] ever taken; the station's
};

}  // namespace

std::unique_ptr<AudioInput> openAudioCapture(const std::string& device, bool realtime, std::string& error) {
  QuietStderr quiet;
  std::unique_ptr<AudioCapture> capture;
  {
    std::lock_guard lock(libraryLock());
    PaDeviceIndex chosen = paNoDevice;
    auto session = openSession(device, Direction::Input, chosen, error);
    if (!session) return nullptr;
    capture = std::make_unique<AudioCapture>(std::move(session));
    if (!capture->open(chosen, realtime, error)) return nullptr;  // closed after the lock is let go
  }
  return capture;
}

}  // namespace velkar::platform
