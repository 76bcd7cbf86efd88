// WAV files of audio: a writer of 16-bit mono PCM whose header sizes are filled in when
// it is finished, and a streaming reader of PCM (8, 16, 24, 32 bits) and 32-bit float
// files with any number of channels, mixed to mono. Samples are floats in [-1, 1].
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace velkar::platform {

/// The 44-byte header of a 16-bit mono PCM file holding `dataBytes` bytes of samples.
void wavHeader(unsigned char (&header)[44], std::uint32_t sampleRate, std::uint32_t dataBytes);

/// Writes 16-bit mono PCM. Throws std::runtime_error naming the file when it cannot be
/// written; close() says whether everything reached it.
class WavWriter {
 public:
  WavWriter(const std::string& path, int sampleRate);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  /// Appends samples; values outside [-1, 1] are clipped.
  void write(const float* samples, std::size_t count);
  /// Completes the header and closes the file; throws std::runtime_error when a write failed.
  void close();

 private:
  std::string path_;
  std::FILE* file_;
  int rate_;
  std::uint64_t dataBytes_ = 0;
  bool ok_ = true;
};

/// Reads a WAV file a block at a time. Throws std::runtime_error naming the file and what
/// is wrong with it: missing, not RIFF/WAVE, no fmt or data chunk, an encoding it cannot read.
/// A FIFO, pipe or other stream is live: it is opened and read without ever waiting for
/// its writer, its header is taken as it arrives (ready() until then false), and read()
/// gives what has come so far.
class WavReader {
 public:
  explicit WavReader(const std::string& path);
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  /// The rate of the header (0 while a live stream's header has not come).
  int sampleRate() const { return rate_; }
  /// Frames in the data chunk (a frame is one sample of every channel); a live stream's
  /// data has no end that a header could tell.
  std::uint64_t frames() const { return frames_; }
  /// Reads up to `count` mono samples; fewer only at the end of the data (or a short file),
  /// or, live, when no more has come yet.
  std::size_t read(float* out, std::size_t count);
  /// Back to the first sample (a live stream goes on where it is).
  void rewind();
  bool live() const { return fd_ >= 0; }
  /// The header has been read: the rate and the encoding are known.
  bool ready() const { return ready_; }

 private:
  void readFormat(const unsigned char* f, std::uint32_t size);
  void decode(const unsigned char* bytes, std::size_t frames, float* out) const;
  /// Live: takes what the stream has ready, without waiting, up to `want` bytes in all.
  void pull(std::size_t want);
  /// Live: reads the header from what has come, as far as it goes.
  void takeHeader();
  [[noreturn]] void fail(const std::string& what);

  std::string path_;
  std::FILE* file_ = nullptr;
  int fd_ = -1;             // a live stream, read without waiting
  std::string inbox_;       // live: bytes come and not yet used
  std::uint64_t skip_ = 0;  // live: bytes of a chunk being skipped still to come
  bool riffSeen_ = false;   // live: the RIFF header has come
  bool ready_ = false;
  int rate_ = 0;
  int channels_ = 0;
  int bytesPerSample_ = 0;
  bool isFloat_ = false;
  long dataStart_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t position_ = 0;  // [frames] read so far
};

}  // namespace velkar::platform
