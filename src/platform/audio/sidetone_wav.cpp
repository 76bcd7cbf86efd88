// The WAV recorder: 16-bit mono PCM at 8000 samples/s, kept level with the clock. Each
// call first writes the samples due up to now, then acts, so the file's time is the
// station's time. The header's sizes are filled in on stop() and when recording ends.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/audio/sidetone.h"
#include "platform/audio/tone_generator.h"
#include "platform/audio/wav_file.h"

namespace velkar::platform {

namespace {

constexpr int kRate = 8000;  // [samples per second]
constexpr std::uint32_t kHeaderBytes = 44;
constexpr std::uint32_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;  // what a RIFF size can hold

void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

class WavSidetone final : public Sidetone {
 public:
  WavSidetone(const Clock& clock, const std::string& path)
      : clock_(clock), path_(path), file_(std::fopen(path.c_str(), "wb")), generator_(kRate), start_(clock.now()) {
    if (!file_) throw std::runtime_error("cannot write the sidetone recording " + path + ": " + std::strerror(errno));
    writeHeader();
  }

  ~WavSidetone() override {
    catchUp();
    generator_.silence();
    // Let a tone that was still sounding fall away rather than end the file mid-wave.
    while (generator_.sounding() && ok_) writeSamples(1);
    finishHeader();
    std::fclose(file_);
  }

  void tone(int hz, int ticks) override {
    catchUp();
    generator_.tone(hz, ticks);
  }

  void beep() override {
    catchUp();
    generator_.beep();
  }

  void stop() noexcept override {
    catchUp();
    generator_.silence();
    finishHeader();
  }

 private:
  void catchUp() {
    const long long due = (clock_.now() - start_).count() * kRate / 1000000000LL;
    if (due > written_) writeSamples(due - written_);
  }

  void writeSamples(long long count) {
    float block[512];
    unsigned char bytes[1024];
    while (count > 0 && ok_) {
      const std::size_t n = static_cast<std::size_t>(std::min<long long>(count, 512));
      if (dataBytes() + n * 2 > kMaxDataBytes) {
        ok_ = false;  // the format cannot say more; what was written stays a valid file
        break;
      }
      generator_.render(block, n);
      for (std::size_t i = 0; i < n; ++i)
        put16(bytes + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(block[i] * 32767.0f))));
      if (std::fwrite(bytes, 2, n, file_) != n) {
        ok_ = false;  // a full disk: keep what made it, and stop
        break;
      }
      written_ += static_cast<long long>(n);
      count -= static_cast<long long>(n);
    }
  }

  std::uint32_t dataBytes() const { return static_cast<std::uint32_t>(written_ * 2); }

  void writeHeader() {
    unsigned char h[kHeaderBytes];
    wavHeader(h, kRate, dataBytes());
    if (std::fwrite(h, 1, kHeaderBytes, file_) != kHeaderBytes) ok_ = false;
  }

  void finishHeader() {
    const long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) return;
    const bool wasOk = ok_;
    writeHeader();
    ok_ = ok_ && wasOk;
    std::fseek(file_, end, SEEK_SET);
    std::fflush(file_);
  }

  const Clock& clock_;
  std::string path_;
  std::FILE* file_;
  ToneGenerator generator_;
  Nanos start_;
  long long written_ = 0;  // [samples]
  bool ok_ = true;
};

}  // namespace

std::unique_ptr<Sidetone> makeWavSidetone(const Clock& clock, const std::string& path) {
  return std::make_unique<WavSidetone>(clock, path);
}

}  // namespace velkar::platform
