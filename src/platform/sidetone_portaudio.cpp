// The sound-card sidetone through PortAudio. The station's thread only stores commands
// in atomics; the audio callback picks them up at the start of each buffer and renders
// the tone generator. Buffers of 64 frames at 48 kHz (1.3 ms) and a suggested latency
// of 5 ms keep the sound within a few milliseconds of the key.
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/sidetone.h"
#include "platform/tone_generator.h"

namespace velkar::platform {

namespace {

constexpr double kPreferredRate = 48000;       // [samples per second]
constexpr unsigned long kFramesPerBuffer = 64;
constexpr double kSuggestedLatency = 0.005;    // [s]

// The sound libraries print their probing to stderr; the operator should see one clear
// line from us instead, so stderr goes to /dev/null while this lives.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// Pa_Initialize and Pa_Terminate in pairs.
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

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isOutput(PaDeviceIndex i) {
  const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
  return info && info->maxOutputChannels > 0;
}

// "" is the default output; a number is a device index; otherwise the exact name, or
// else the one output device whose name contains the text (any case).
std::optional<PaDeviceIndex> chooseDevice(const std::string& wanted, std::string& error) {
  if (wanted.empty()) {
    const PaDeviceIndex d = Pa_GetDefaultOutputDevice();
    if (d == paNoDevice) {
      error = "no sound output device";
      return std::nullopt;
    }
    return d;
  }
  const int count = Pa_GetDeviceCount();
  if (wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 6) {
    const int i = std::stoi(wanted);
    if (i < count && isOutput(i)) return i;
  }
  std::optional<PaDeviceIndex> partial;
  int partials = 0;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    if (!isOutput(i)) continue;
    const std::string name = Pa_GetDeviceInfo(i)->name;
    if (name == wanted) return i;
    if (lower(name).find(lower(wanted)) != std::string::npos) {
      partial = i;
      ++partials;
    }
  }
  if (partials == 1) return partial;
  error = partials > 1 ? "more than one sound device matches \"" + wanted + "\" (see --list-audio)"
                       : "no sound output device matches \"" + wanted + "\" (see --list-audio)";
  return std::nullopt;
}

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
    PaError e = Pa_OpenStream(&stream_, nullptr, &out, rate, kFramesPerBuffer, paClipOff, &AudioSidetone::callback, this);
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
    if (beeps != seenBeeps_) {
      seenBeeps_ = beeps;
      generator_->beep();
    }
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
  auto session = std::make_unique<PaSession>();
  if (session->error() != paNoError) {
    error = std::string("the sound system did not start: ") + Pa_GetErrorText(session->error());
    return nullptr;
  }
  const std::optional<PaDeviceIndex> chosen = chooseDevice(device, error);
  if (!chosen) return nullptr;
  auto audio = std::make_unique<AudioSidetone>(std::move(session));
  if (!audio->open(*chosen, error)) return nullptr;
  return audio;
}

std::string audioLibrary() {
  const PaVersionInfo* v = Pa_GetVersionInfo();
  return "PortAudio " + std::to_string(v->versionMajor) + "." + std::to_string(v->versionMinor) + "." +
         std::to_string(v->versionSubMinor);
}

std::string listAudioDevices() {
  QuietStderr quiet;
  PaSession session;
  if (session.error() != paNoError)
    return std::string("the sound system did not start: ") + Pa_GetErrorText(session.error()) + "\n";
  std::string out;
  const PaDeviceIndex standard = Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    if (!isOutput(i)) continue;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    out += std::to_string(i) + ": " + info->name + " (" + (api ? api->name : "?") + ")" +
           (i == standard ? " [default]" : "") + "\n";
  }
  if (out.empty()) out = "no sound output devices\n";
  return out;
}

}  // namespace velkar::platform
