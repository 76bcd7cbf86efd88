// A WAV recording as receiver audio, due sample by sample as the clock moves, so on the
// virtual clock a minute of audio passes as fast as the receiver can take it. A FIFO or a
// pipe is a live source: read without waiting, so a writer that is late or stalls never
// holds the keys; until its header comes it gives nothing.
#include <algorithm>

#include "platform/audio/audio_input.h"
#include "platform/audio/wav_file.h"

namespace velkar::platform {

namespace {

class WavInput final : public AudioInput {
 public:
  explicit WavInput(const std::string& path) : path_(path), reader_(path) {}

  int sampleRate() const override { return reader_.ready() ? reader_.sampleRate() : kRateUntilKnown; }

  void restart(Nanos now) override {
    start_ = now;
    given_ = 0;
    reader_.rewind();
  }

  std::size_t take(Nanos now, float* out, std::size_t max) override {
    if (reader_.live()) return takeLive(now, out, max);
    const long long due = (now - start_).count() * reader_.sampleRate() / 1000000000LL;
    const auto n = static_cast<std::size_t>(std::clamp<long long>(due - given_, 0, static_cast<long long>(max)));
    std::size_t got = reader_.read(out, n);
    std::fill(out + got, out + n, 0.0f);  // after the end, silence
    given_ += static_cast<long long>(n);
    return n;
  }

  std::string describe() const override { return "wav:" + path_; }

 private:
  // The rate a live source is taken to have until its header says.
  static constexpr int kRateUntilKnown = 8000;

  std::size_t takeLive(Nanos now, float* out, std::size_t max) {
    if (!reader_.ready()) {
      reader_.read(out, 0);
      if (!reader_.ready()) return 0;
      start_ = now;  // its time starts when its samples can be read
      given_ = 0;
    }
    const long long due = (now - start_).count() * reader_.sampleRate() / 1000000000LL;
    const auto n = static_cast<std::size_t>(std::clamp<long long>(due - given_, 0, static_cast<long long>(max)));
    // What has not come yet is late, not silent: it is taken when it comes.
    const std::size_t got = reader_.read(out, n);
    given_ += static_cast<long long>(got);
    return got;
  }

  std::string path_;
  WavReader reader_;
  Nanos start_{0};
  long long given_ = 0;  // [samples] since the restart
};

}  // namespace

std::unique_ptr<AudioInput> openWavInput(const std::string& path) { return std::make_unique<WavInput>(path); }

}  // namespace velkar::platform
