// WAV writing and reading. Chunks other than "fmt " and "data" are skipped; a data chunk
// that claims more than the file holds is read as far as the file goes.
#include "platform/audio/wav_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace velkar::platform {

namespace {

// Leaves room for the 36 header bytes that wavHeader adds to the data size: 0xFFFFFFFF - 44 + 36 =
// 0xFFFFFFF7, which still fits the 32-bit RIFF size field.
constexpr std::uint32_t kMaxDataBytes = 0xFFFFFFFFu - 44;  // what a RIFF size can hold
constexpr std::uint16_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;

void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}
// Little-endian, built from the last byte down, so the result does not depend on the host's byte
// order: the bytes 34 12 give 0x1234. `bytes` must be at most 4.
std::uint32_t get(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void wavHeader(unsigned char (&h)[44], std::uint32_t sampleRate, std::uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts what follows its own field: the 44 header bytes less the first 8, plus
  // the samples.
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);  // fmt chunk size
  put16(h + 20, kFormatPcm);
  put16(h + 22, 1);  // mono
  put32(h + 24, sampleRate);
  put32(h + 28, sampleRate * 2);  // bytes per second
  put16(h + 32, 2);               // bytes per frame
  put16(h + 34, 16);              // bits per sample
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
}

WavWriter::WavWriter(const std::string& path, int sampleRate)
    : path_(path), file_(std::fopen(path.c_str(), "wb")), rate_(sampleRate) {
  if (!file_) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  unsigned char h[44];
  // A placeholder with no data, which close() overwrites in place once the length is known. A
  // failure here is only kept in ok_; close() throws it.
  wavHeader(h, static_cast<std::uint32_t>(rate_), 0);
  ok_ = std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

// Without a close() before it, the header still claims zero bytes of data and no write error is
// reported.
WavWriter::~WavWriter() {
  if (file_) std::fclose(file_);
}

// Goes out in blocks of up to 1024 samples. After the first failure ok_ stays false, so later
// calls do nothing and close() reports it.
void WavWriter::write(const float* samples, std::size_t count) {
  unsigned char bytes[2048];
  while (count > 0 && ok_) {
    const std::size_t n = std::min<std::size_t>(count, sizeof bytes / 2);
    // Checked before the block is written, so dataBytes_ never passes what the header can state.
    if (dataBytes_ + 2 * n > kMaxDataBytes) {
      ok_ = false;
      break;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const float v = std::clamp(samples[i], -1.0f, 1.0f);
      // Scaling by 32767 rather than 32768 keeps +1.0 inside 16 bits: 1.0 gives 32767, -1.0 gives
      // -32767 and 0.5 gives 16384.
      put16(bytes + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f))));
    }
    ok_ = std::fwrite(bytes, 2, n, file_) == n;
    dataBytes_ += 2 * n;
    samples += n;
    count -= n;
  }
}

void WavWriter::close() {
  if (!file_) return;
  unsigned char h[44];
  wavHeader(h, static_cast<std::uint32_t>(rate_),
            static_cast<std::uint32_t>(std::min<std::uint64_t>(dataBytes_, kMaxDataBytes)));
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) ok_ = false;
  // fclose flushes what stdio still buffers, so a full disk may show only here. file_ is cleared
  // before the throw, so neither the destructor nor a second close() touches it again.
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  if (!ok_) throw std::runtime_error("cannot write " + path_ + " (disk full, or the file grew past 4 GiB)");
}

WavReader::WavReader(const std::string& path) : path_(path) {
  // Opened without waiting: a FIFO with no writer must not hold the program here.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // st starts zeroed, so a failed fstat is not taken for a directory and errno is used. It is
    // saved before close(), which may change it.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(err));
  }
  // Anything but a regular file is read live through fd_, a regular file through file_. After
  // construction exactly one of the two is open, and read() picks its path by fd_.
  if (!S_ISREG(st.st_mode)) {
    fd_ = fd;
    takeHeader();  // a writer may have sent it already
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the FILE owns the descriptor, so fd_ stays -1 and fclose is the only close.
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    const int err = errno;
    ::close(fd);
    throw std::runtime_error("cannot read " + path + ": " + std::strerror(err));
  }
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    fail("not a WAV file");
  bool haveFormat = false;
  for (;;) {
    unsigned char chunk[8];
    if (std::fread(chunk, 1, 8, file_) != 8) fail(haveFormat ? "no data chunk" : "no fmt chunk");
    const std::uint32_t size = get(chunk + 4, 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The chunk may be as short as 16 bytes, and the rest of f then stays zero. Bytes past 40
      // are skipped, since readFormat looks no further.
      unsigned char f[40] = {};
      if (size < 16 || std::fread(f, 1, std::min<std::uint32_t>(size, 40), file_) != std::min<std::uint32_t>(size, 40))
        fail("a fmt chunk that is cut short");
      if (size > 40 && std::fseek(file_, static_cast<long>(size - 40), SEEK_CUR) != 0)
        fail("a fmt chunk that is cut short");
      readFormat(f, size);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) fail("a data chunk before the fmt chunk");
      dataStart_ = std::ftell(file_);
      // Rounds down, so a cut-off last frame is not counted: 10 bytes of 16-bit stereo are 2
      // frames.
      frames_ = size / static_cast<std::uint32_t>(channels_ * bytesPerSample_);
      ready_ = true;
      return;
    } else if (std::fseek(file_, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
      fail("a chunk that is cut short");
    }
  }
}

WavReader::~WavReader() {
  if (file_) std::fclose(file_);
  if (fd_ >= 0) ::close(fd_);
}

// Closes the handles itself because a constructor that throws never runs the destructor. Clearing
// them prevents a second close when the failure comes from read() on a live stream.
void WavReader::fail(const std::string& what) {
  if (file_) std::fclose(file_);
  if (fd_ >= 0) ::close(fd_);
  file_ = nullptr;
  fd_ = -1;
  throw std::runtime_error(path_ + ": " + what);
}

void WavReader::readFormat(const unsigned char* f, std::uint32_t size) {
  std::uint16_t format = static_cast<std::uint16_t>(get(f, 2));
  channels_ = static_cast<int>(get(f + 2, 2));
  const int rate = static_cast<int>(get(f + 4, 4));
  const int bits = static_cast<int>(get(f + 14, 2));
  // The extensible form names its real encoding in the first two bytes of its GUID.
  if (format == kFormatExtensible && size >= 26) format = static_cast<std::uint16_t>(get(f + 24, 2));
  isFloat_ = format == kFormatFloat;
  const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  if (!pcm && !(isFloat_ && bits == 32))
    fail(
        "an encoding that cannot be read (16-bit PCM is the usual one; 8, 24 and 32-bit PCM and 32-bit float also "
        "work)");
  // With at most 4 bytes per sample, 16 channels make a frame of 64 bytes, so each block in read()
  // holds at least 64 frames.
  if (channels_ < 1 || channels_ > 16) fail("a channel count that cannot be read");
  if (rate < 4000 || rate > 384000) fail("a sample rate outside 4000 to 384000 samples/s");
  rate_ = rate;
  bytesPerSample_ = bits / 8;
}

// `want` is the total to hold in inbox_, not the amount to add: with 3 bytes held, pull(8) asks
// for 5.
void WavReader::pull(std::size_t want) {
  char bytes[4096];
  while (inbox_.size() < want) {
    const ssize_t n = ::read(fd_, bytes, std::min(sizeof bytes, want - inbox_.size()));
    if (n < 0 && errno == EINTR) continue;
    // Nothing more for now (EAGAIN), no writer at the moment (0), or a fault: what has
    // come is all there is until the next look.
    if (n <= 0) return;
    inbox_.append(bytes, static_cast<std::size_t>(n));
  }
}

// Can stop at any point and be called again: riffSeen_, skip_ and inbox_ keep the place. The
// constructor tries once, then each read() until ready_. A part leaves inbox_ only when it has
// come whole.
void WavReader::takeHeader() {
  // Only as many bytes as the part being read needs, so no sample is taken early.
  const auto have = [this](std::size_t n) {
    pull(n);
    return inbox_.size() >= n;
  };
  const auto p = [this] { return reinterpret_cast<const unsigned char*>(inbox_.data()); };
  while (!ready_) {
    if (skip_ > 0) {
      // Asking for no more than skip_ keeps the next chunk's header out of what is dropped, and
      // pieces of 4096 keep a large chunk from piling up in inbox_.
      pull(static_cast<std::size_t>(std::min<std::uint64_t>(skip_, 4096)));
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, inbox_.size()));
      if (n == 0) return;
      inbox_.erase(0, n);
      skip_ -= n;
      continue;
    }
    if (!riffSeen_) {
      if (!have(12)) return;
      if (std::memcmp(p(), "RIFF", 4) != 0 || std::memcmp(p() + 8, "WAVE", 4) != 0) fail("not a WAV file");
      inbox_.erase(0, 12);
      riffSeen_ = true;
      continue;
    }
    if (!have(8)) return;
    const std::uint32_t size = get(p() + 4, 4);
    if (std::memcmp(p(), "fmt ", 4) == 0) {
      // The upper limit is there because the whole chunk waits in inbox_ until it is complete.
      if (size < 16 || size > 1024) fail("a fmt chunk that cannot be read");
      if (!have(8 + size)) return;
      unsigned char f[40] = {};
      std::memcpy(f, p() + 8, std::min<std::uint32_t>(size, 40));
      readFormat(f, size);
      inbox_.erase(0, 8 + size);
    } else if (std::memcmp(p(), "data", 4) == 0) {
      // readFormat accepts no rate below 4000, so 0 means that no fmt chunk has come.
      if (rate_ == 0) fail("a data chunk before the fmt chunk");
      inbox_.erase(0, 8);
      // A stream's header cannot know its length: the data runs until the writer stops.
      frames_ = UINT64_MAX;
      ready_ = true;
    } else {
      inbox_.erase(0, 8);
      // Chunks are padded to an even length: a size of 7 skips 8 bytes.
      skip_ = size + (size & 1);
    }
  }
}

void WavReader::decode(const unsigned char* bytes, std::size_t frames, float* out) const {
  const std::size_t frameBytes = static_cast<std::size_t>(channels_ * bytesPerSample_);
  for (std::size_t i = 0; i < frames; ++i) {
    float sum = 0;
    for (int c = 0; c < channels_; ++c) {
      const unsigned char* p = bytes + i * frameBytes + static_cast<std::size_t>(c * bytesPerSample_);
      const std::uint32_t raw = get(p, bytesPerSample_);
      float v = 0;
      if (isFloat_) {
        std::memcpy(&v, &raw, 4);
        // A NaN or infinity would spoil the mean of the whole frame, so it counts as silence.
        if (!std::isfinite(v)) v = 0;
      } else if (bytesPerSample_ == 1) {
        v = (static_cast<float>(raw) - 128.0f) / 128.0f;  // 8-bit PCM is unsigned
      } else {
        // Sign-extend from the top bit of the sample.
        const int shift = 32 - 8 * bytesPerSample_;
        // For 24 bits the shift is 8: 0xFFFFFF becomes 0xFFFFFF00 and comes back as -1. The
        // divisor is then 2^23, so the lowest value, 0x800000, gives -1.0.
        const auto s = static_cast<std::int32_t>(raw << shift) >> shift;
        v = static_cast<float>(s) / static_cast<float>(1u << (8 * bytesPerSample_ - 1));
      }
      sum += v;
    }
    // The mean, not the sum, so mixing does not raise the level: 1.0 and 0.5 give 0.75.
    out[i] = sum / static_cast<float>(channels_);
  }
}

std::size_t WavReader::read(float* out, std::size_t count) {
  if (fd_ >= 0) {
    if (!ready_) takeHeader();
    if (!ready_) return 0;
    const std::size_t frameBytes = static_cast<std::size_t>(channels_ * bytesPerSample_);
    pull(count * frameBytes);
    const std::size_t got = std::min(count, inbox_.size() / frameBytes);
    decode(reinterpret_cast<const unsigned char*>(inbox_.data()), got, out);
    // Bytes of an unfinished frame stay for the next call: 10 bytes of 16-bit stereo give 2 frames
    // and leave 2 bytes.
    inbox_.erase(0, got * frameBytes);
    position_ += got;
    return got;
  }
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, frames_ - position_));
  unsigned char bytes[4096];
  const std::size_t frameBytes = static_cast<std::size_t>(channels_ * bytesPerSample_);
  const std::size_t perBlock = sizeof bytes / frameBytes;
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = std::min(perBlock, count - done);
    const std::size_t got = std::fread(bytes, frameBytes, want, file_);
    decode(bytes, got, out + done);
    done += got;
    if (got < want) {
      // Remembered, so later reads, also after rewind(), stop at the true end.
      frames_ = position_ + done;  // the file is shorter than its header says
      break;
    }
  }
  position_ += done;
  return done;
}

void WavReader::rewind() {
  // The seek also clears the end-of-file state. A live stream only has its count reset.
  if (file_) std::fseek(file_, dataStart_, SEEK_SET);
  position_ = 0;
}

}  // namespace velkar::platform
