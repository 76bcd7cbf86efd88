// The sound-card sidetone through PortAudio. The station's thread only stores commands
// in atomics; the audio callback picks them up at the start of each buffer and renders
// the tone generator. Buffers of 64 frames at 48 kHz (1.3 ms) and a suggested latency
// of 5 ms keep the sound within a few milliseconds of the key.
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/audio_portaudio.h"
#include "platform/sidetone.h"
#include "platform/tone_generator.h"

namespace velkar::platform {

namespace {

constexpr double kPreferredRate = 48000;  // [samples per second]
constexpr unsigned long kFramesPerBuffer = 64;
constexpr double kSuggestedLatency = 0.005;  // [s]

class AudioSidetone final : public Sidetone {
 public:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

  explicit AudioSidetone(std::unique_ptr<PaSession> session) : session_(std::move(session)) {}

  /// Opens and starts the stream; false with `error` set when the device will not play.
  bool open(PaDeviceIndex device, std::string& error) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters out{};
    out.device = device;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = kSuggestedLatency;
    double rate = kPreferredRate;
    // Mono where the device takes it; otherwise the same sample on two channels.
    bool found = false;
    for (int channels : {1, 2}) {
      for (double r : {kPreferredRate, info->defaultSampleRate}) {
        out.channelCount = channels;
        if (Pa_IsFormatSupported(nullptr, &out, r) == paFormatIsSupported) {
          rate = r;
          found = true;
          break;
        }
      }
      if (found) break;
    }
    if (!found) {
      error = std::string("the sound device \"") + info->name + "\" takes no format we can play";
      return false;
    }
    channels_ = out.channelCount;
    generator_.emplace(static_cast<int>(rate));
    PaError e =
        Pa_OpenStream(&stream_, nullptr, &out, rate, kFramesPerBuffer, paClipOff, &AudioSidetone::callback, this);
    if (e == paNoError) e = Pa_StartStream(stream_);
    if (e != paNoError) {
      error = std::string("the sound device \"") + info->name + "\" will not play: " + Pa_GetErrorText(e);
      if (stream_) Pa_CloseStream(stream_);
      stream_ = nullptr;
      return false;
    }
    return true;
  }

  ~AudioSidetone() override {
    if (!stream_) return;
    stop();
    Pa_Sleep(15);  // let the last buffers carry the fall, so the line ends without a click
    Pa_StopStream(stream_);
    Pa_CloseStream(stream_);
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

 private:
  static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* self) {
    static_cast<AudioSidetone*>(self)->fill(static_cast<float*>(output), frames);
    return paContinue;
  }

  // The audio thread: no locks, no allocation.
  void fill(float* out, unsigned long frames) {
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

  std::unique_ptr<PaSession> session_;  // first, so it ends after the stream
  PaStream* stream_ = nullptr;
  int channels_ = 1;
  std::optional<ToneGenerator> generator_;
  std::atomic<std::uint64_t> command_{0};  // sequence << 32 | hz << 16 | ticks
  std::atomic<std::uint32_t> beeps_{0};    // beeps asked for so far
  std::uint64_t seenCommand_ = 0;          // audio thread only
  std::uint32_t seenBeeps_ = 0;            // audio thread only
};

}  // namespace

std::unique_ptr<Sidetone> makeAudioSidetone(const std::string& device, std::string& error) {
  QuietStderr quiet;
  PaDeviceIndex chosen = paNoDevice;
  auto session = openSession(device, Direction::Output, chosen, error);
  if (!session) return nullptr;
  auto audio = std::make_unique<AudioSidetone>(std::move(session));
  if (!audio->open(chosen, error)) return nullptr;
  return audio;
}

std::string audioLibrary() {
  const PaVersionInfo* v = Pa_GetVersionInfo();
  return "PortAudio " + std::to_string(v->versionMajor) + "." + std::to_string(v->versionMinor) + "." +
         std::to_string(v->versionSubMinor);
}

}  // namespace velkar::platform
