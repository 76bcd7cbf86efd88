// Character error rate of receive from audio: velkar-keygen's receiver audio (60 s files
// of exchanges, 700 Hz, white noise at a stated SNR in 2500 Hz) played from WAV files
// through the station's audio receive loop on a virtual clock. The receiver is told the
// pitch only (or not even that, with --auto) and measures the speed itself; the station's
// Speed setting (the sender's, or N WPM with --speed N) is not used by it. CER = edit
// distance / reference characters, blanks counted, pooled over the seeds of a cell. Then
// the receiver's CPU time per stream, and the whole receive loop's on the real clock.
// Usage: bench_audio_receive [--seeds N] [--threads N] [--speed N] [--auto] [--detail] [--snr DB]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/station.h"
#include "keygen/keygen.h"
#include "platform/audio/audio_input.h"
#include "platform/audio/wav_file.h"
#include "platform/hardware.h"
#include "platform/terminal/console.h"
#include "receive/audio_receiver.h"
#include "receive_corpus.h"
#include "screen/station_receive.h"
#include "stop_at_frontend.h"

using namespace velkar;
using platform::Nanos;

namespace {

constexpr double kFileSeconds = 60;
constexpr double kPitch = 700;
constexpr double kSnrs[] = {20, 10, 6, 3, 0, -3, -6, -10};

struct Variant {
  const char* name;
  double wpm;
  double jitter;
  bool qsb;
  bool qrm;
};
constexpr Variant kVariants[] = {
    {"20 WPM", 20, 0, false, false},          {"12 WPM", 12, 0, false, false},
    {"30 WPM", 30, 0, false, false},          {"10% jitter", 20, 0.1, false, false},
    {"QSB 0.2 Hz 10 dB", 20, 0, true, false}, {"QRM 150 Hz -6 dB", 20, 0, false, true},
};
constexpr int kVariantCount = sizeof kVariants / sizeof kVariants[0];

// Debian's fldigi 4.1.23 CW decoder (matched filter on) on such files, pooled over the
// same six variants, and the targets, per SNR of kSnrs.
constexpr double kFldigi[] = {0.9, 1.0, 2.4, 3.4, 7.5, 15.2, 50.1, 78.1};
constexpr double kTarget[] = {0.5, 0.5, 0.5, 1, 3, 10, 25, -1};

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double totalMs(const std::vector<platform::WaveStep>& steps) {
  double t = 0;
  for (const auto& s : steps) t += s.milliseconds;
  return t;
}

// Exchanges from the corpus, from a place chosen by the seed, until the keying lasts a minute.
std::string fileText(const Variant& v, int seed, const keygen::KeygenSettings& keying) {
  const size_t n = sizeof bench::kCorpus / sizeof bench::kCorpus[0];
  std::string text;
  for (size_t i = static_cast<size_t>(seed) * 7 + static_cast<size_t>(v.wpm);; ++i) {
    text += (text.empty() ? "" : "  ") + std::string(bench::kCorpus[i % n]);
    if (totalMs(keygen::generateWaveform(text, keying)) >= kFileSeconds * 1000) return text;
  }
}

struct Result {
  size_t errors = 0;
  size_t chars = 0;
  double cer() const { return chars ? 100.0 * static_cast<double>(errors) / static_cast<double>(chars) : 0; }
  void add(const Result& r) {
    errors += r.errors;
    chars += r.chars;
  }
};

// One file made, received and scored.
Result runOne(const std::string& dir, const Variant& v, double snr, int seed, int speed, bool autoPitch, bool detail) {
  keygen::KeygenSettings keying;
  keying.wpm = v.wpm;
  keying.jitter = v.jitter;
  keying.seed = static_cast<std::uint64_t>(seed) * 7919 + static_cast<std::uint64_t>(v.wpm * 10 + snr + 100);
  const std::string text = fileText(v, seed, keying);
  const auto steps = keygen::generateWaveform(text, keying);
  keygen::AudioSettings audio;
  audio.pitchHz = kPitch;
  audio.snrDb = snr;
  if (v.qsb) {
    audio.qsbHz = 0.2;
    audio.qsbDb = 10;
  }
  if (v.qrm) {
    audio.qrmOffsetHz = 150;
    audio.qrmDb = -6;
    audio.qrmWpm = 1.15 * v.wpm;
  }
  const std::string path = dir + "/" + std::to_string(reinterpret_cast<std::uintptr_t>(&keying)) + ".wav";
  {
    const std::vector<float> samples = keygen::renderAudio(steps, audio, keying.seed);
    platform::WavWriter wav(path, audio.sampleRate);
    wav.write(samples.data(), samples.size());
    wav.close();
  }

  platform::VirtualClock clock;
  ReceiveStation rx(clock, Nanos(static_cast<long long>((totalMs(steps) + 300) * 1e6)),
                    speed > 0 ? speed : static_cast<int>(v.wpm));
  auto& st = rx.st;
  auto input = platform::openWavInput(path);
  st.hw.setReceiveInput({nullptr, input.get(), kPitch, autoPitch});
  std::string got;
  screen::receiveMorse(st, [&](char c) {
    if (c != '\b') got += c;
    else if (!got.empty()) got.pop_back();
  });
  unlink(path.c_str());
  while (!got.empty() && got.back() == ' ') got.pop_back();
  while (!got.empty() && got.front() == ' ') got.erase(got.begin());

  const std::string want = bench::reference(text, true);
  Result r{bench::editDistance(want, got), want.size()};
  if (detail && r.errors > 0)
    std::fprintf(stderr, "%s, SNR %g, seed %d: %zu errors\n  want %s\n  got  %s\n", v.name, snr, seed, r.errors,
                 want.c_str(), got.c_str());
  return r;
}

// The receiver alone on a minute of audio: CPU seconds per second of audio.
double detectorLoad(int rate, bool autoPitch) {
  keygen::KeygenSettings keying;
  const Variant v{"", 20, 0, false, false};
  const auto steps = keygen::generateWaveform(fileText(v, 1, keying), keying);
  keygen::AudioSettings audio;
  audio.sampleRate = rate;
  audio.snrDb = 0;
  const std::vector<float> samples = keygen::renderAudio(steps, audio, 1);
  receive::AudioReceiver rx({rate, autoPitch ? 0 : kPitch});
  const double start = threadCpuSeconds();
  // In blocks of 20 ms, as the station's receive loop feeds it.
  const std::size_t block = static_cast<std::size_t>(rate / 50);
  for (std::size_t i = 0; i < samples.size(); i += block)
    rx.feed(samples.data() + i, std::min(block, samples.size() - i));
  return (threadCpuSeconds() - start) / (static_cast<double>(samples.size()) / rate);
}

// The whole receive on the real clock, as the station runs it (the Pacer sleeping between
// passes): CPU seconds per second for `seconds` of a recording.
// With `fromAudio` false the same loop reads the simulated key line instead: what receive
// costs without the detector.
double stationLoad(const std::string& dir, double seconds, bool fromAudio) {
  keygen::KeygenSettings keying;
  const Variant v{"", 20, 0, false, false};
  const auto steps = keygen::generateWaveform(fileText(v, 2, keying), keying);
  keygen::AudioSettings audio;
  audio.snrDb = 0;
  const std::string path = dir + "/load.wav";
  {
    const std::vector<float> samples = keygen::renderAudio(steps, audio, 2);
    platform::WavWriter wav(path, audio.sampleRate);
    wav.write(samples.data(), samples.size());
    wav.close();
  }
  platform::RealClock clock;
  ReceiveStation rx(clock, Nanos(static_cast<long long>(seconds * 1e9)), 20);
  auto& st = rx.st;
  st.state.screen.keyboardModeActive = true;
  auto input = platform::openWavInput(path);
  if (fromAudio) st.hw.setReceiveInput({nullptr, input.get(), kPitch, false});
  const double start = threadCpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  screen::receiveMorse(st);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  unlink(path.c_str());
  return (threadCpuSeconds() - start) / wall;
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 3;
  int threads = 6;
  int speed = 0;  // 0 = the sender's
  bool autoPitch = false, detail = false;
  double onlySnr = NAN;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc) {
      seeds = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) {
      threads = std::clamp(std::atoi(argv[++i]), 1, 64);
    } else if (!std::strcmp(argv[i], "--speed") && i + 1 < argc) {
      speed = std::clamp(std::atoi(argv[++i]), 5, 60);
    } else if (!std::strcmp(argv[i], "--snr") && i + 1 < argc) {
      onlySnr = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--auto")) {
      autoPitch = true;
    } else if (!std::strcmp(argv[i], "--detail")) {
      detail = true;
    } else {
      std::fprintf(stderr, "usage: %s [--seeds N] [--threads N] [--speed N] [--auto] [--detail] [--snr DB]\n", argv[0]);
      return 2;
    }
  }
  char dirTemplate[] = "/tmp/velkar-bench-audio-XXXXXX";
  if (!mkdtemp(dirTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = dirTemplate;

  constexpr int kSnrCount = sizeof kSnrs / sizeof kSnrs[0];
  struct Job {
    int snr, variant, seed;
  };
  std::vector<Job> jobs;
  for (int s = 0; s < kSnrCount; ++s)
    if (std::isnan(onlySnr) || kSnrs[s] == onlySnr)
      for (int v = 0; v < kVariantCount; ++v)
        for (int seed = 1; seed <= seeds; ++seed) jobs.push_back({s, v, seed});
  std::vector<Result> cells(kSnrCount * kVariantCount);
  std::mutex lock;
  std::atomic<size_t> next{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (size_t j; (j = next++) < jobs.size();) {
        const Job& job = jobs[j];
        const Result r = runOne(dir, kVariants[job.variant], kSnrs[job.snr], job.seed, speed, autoPitch, detail);
        std::lock_guard<std::mutex> hold(lock);
        cells[static_cast<size_t>(job.snr * kVariantCount + job.variant)].add(r);
      }
    });
  for (auto& t : pool) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::string setting = speed > 0 ? std::to_string(speed) + " WPM" : "the sender's speed";
  std::printf("Receive from audio, CER %% (%d seed%s x 60 s per cell, %s; receiver's Speed setting %s):\n\n", seeds,
              seeds == 1 ? "" : "s", autoPitch ? "pitch searched" : "told the pitch", setting.c_str());
  std::printf("| SNR (2500 Hz) |");
  for (const auto& v : kVariants) std::printf(" %s |", v.name);
  std::printf(" pooled | target | fldigi |\n|---|");
  for (int v = 0; v < kVariantCount; ++v) std::printf("---|");
  std::printf("---|---|---|\n");
  for (int s = 0; s < kSnrCount; ++s) {
    if (!std::isnan(onlySnr) && kSnrs[s] != onlySnr) continue;
    Result pooled;
    std::printf("| %+g dB |", kSnrs[s]);
    for (int v = 0; v < kVariantCount; ++v) {
      const Result& c = cells[static_cast<size_t>(s * kVariantCount + v)];
      pooled.add(c);
      std::printf(" %.1f |", c.cer());
    }
    char target[16] = "-";
    if (kTarget[s] >= 0) std::snprintf(target, sizeof target, "<= %g", kTarget[s]);
    std::printf(" **%.1f** | %s | %.1f |\n", pooled.cer(), target, kFldigi[s]);
  }
  std::printf("\n%zu files received in %.0f s of wall time on %d threads\n", jobs.size(), wall, threads);

  std::printf("\nReceiver CPU per stream, %% of one core (min / median / max of 5 runs over a minute of audio):\n");
  for (int rate : {8000, 48000}) {
    for (bool searching : {false, true}) {
      std::vector<double> loads;
      for (int i = 0; i < 5; ++i) loads.push_back(100 * detectorLoad(rate, searching));
      std::sort(loads.begin(), loads.end());
      std::printf("  %5d samples/s, %-13s %.2f / %.2f / %.2f\n", rate,
                  searching ? "pitch search:" : "given pitch:", loads[0], loads[2], loads[4]);
    }
  }
  std::printf("\nThe station receiving on the real clock for 10 s, %% of one core, min / median / max of 3:\n");
  for (bool audio : {true, false}) {
    std::vector<double> loads;
    for (int i = 0; i < 3; ++i) loads.push_back(100 * stationLoad(dir, 10, audio));
    std::sort(loads.begin(), loads.end());
    std::printf("  %-38s %.1f / %.1f / %.1f\n",
                audio ? "from a recording (8000 samples/s):" : "from the key line (no detector):", loads[0], loads[1],
                loads[2]);
  }
  rmdir(dir.c_str());
  return 0;
}
