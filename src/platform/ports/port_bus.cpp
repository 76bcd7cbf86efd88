// The port bus, the simulated port and the key-line waveform replay.
#include "platform/ports/port_bus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/system/regular_file.h"

namespace velkar::platform {

// Routes port addresses to three backends, simulated until bound, and replays a key line from
// memory or from a file read step by step. PortBus finds the backend and register for an address,
// and its marks of data writes choose what gets released. WaveformReader parses for both
// loadWaveform and the file form of the replay. The replay's level() pulls steps through nextStep,
// which hides the source, and startOver takes either source back to its top.
void SimulatedPort::write(int offset, std::uint8_t value) {
  // The status register ignores writes, as on a real port; the control register's
  // reading is the received key line whatever was written to it.
  if (offset == 0) data_ = value;
}

std::uint8_t SimulatedPort::read(int offset) {
  switch (offset) {
    case 0: return data_;
    case 1: return statusLines ? statusLines() : kIdleStatus;
    default: return static_cast<std::uint8_t>(0xE0 | ((rxLine && rxLine()) ? 1 : 0));
  }
}

WaveformReader::WaveformReader(const std::string& path) : path_(path) {
  const OpenedFile f = openRegularFile(path, O_RDONLY);
  if (f.notRegular) throw std::runtime_error("cannot open waveform file " + path + ": " + kNotRegularFile);
  if (f.fd >= 0) {
    ::fcntl(f.fd, F_SETFL, ::fcntl(f.fd, F_GETFL) & ~O_NONBLOCK);
    file_ = ::fdopen(f.fd, "r");
    // Once fdopen succeeds the descriptor belongs to file_. On failure it must be closed here,
    // since the throw below leaves the constructor and the destructor will not run.
    if (!file_) ::close(f.fd);
  }
  if (!file_) throw std::runtime_error("cannot open waveform file " + path);
}

WaveformReader::~WaveformReader() {
  if (file_) std::fclose(file_);
}

bool WaveformReader::next(WaveStep& step) {
  std::string line;
  for (;;) {
    line.clear();
    int c = 0;
    while ((c = std::getc(file_)) != EOF && c != '\n') {
      if (line.size() == kMaxLine) break;  // the rest of it is never needed
      line.push_back(static_cast<char>(c));
    }
    // EOF after some characters is a last line without a newline and is still parsed; the next
    // call then returns false.
    if (c == EOF && line.empty()) return false;
    ++line_;
    const auto bad = [&] {
      return std::runtime_error(path_ + ":" + std::to_string(line_) + ": expected \"<0|1> <milliseconds>\"");
    };
    // Tested before '#' is looked for, so an overlong comment is refused as well; 255 characters
    // is the longest line that passes.
    if (line.size() == kMaxLine) throw bad();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    int level = -1;
    double ms = -1;
    std::string extra;
    if (!(fields >> level >> ms) || (fields >> extra) || (level != 0 && level != 1) || ms < 0) throw bad();
    step = {level == 1, ms};
    return true;
  }
}

void WaveformReader::rewind() {
  // std::rewind also clears the end-of-file flag left by a full pass. line_ goes back with it, so
  // messages count from the top again.
  std::rewind(file_);
  line_ = 0;
}

std::vector<WaveStep> loadWaveform(const std::string& path) {
  WaveformReader in(path);
  std::vector<WaveStep> steps;
  for (WaveStep step{}; in.next(step);) steps.push_back(step);
  return steps;
}

WaveformReplay::WaveformReplay(const Clock& clock, std::vector<WaveStep> steps)
    : clock_(clock), steps_(std::move(steps)) {}

// If a bad line throws here, file_ is already built, so its destructor closes the stream.
WaveformReplay::WaveformReplay(const Clock& clock, const std::string& path)
    : clock_(clock), file_(std::make_unique<WaveformReader>(path)) {
  // A bad line is reported now, not in the middle of a receive.
  for (WaveStep step{}; file_->next(step);) {}
  file_->rewind();
}

bool WaveformReplay::nextStep(WaveStep& step) {
  if (file_) return file_->next(step);
  if (nextIndex_ >= steps_.size()) return false;
  step = steps_[nextIndex_++];
  return true;
}

void WaveformReplay::startOver() {
  if (file_) file_->rewind();
  nextIndex_ = 0;
  endMs_ = 0;
  // A failed nextStep leaves current_ as it was, so inStep_ has to be tested before current_ is
  // used. An empty waveform thus reads as key up.
  inStep_ = nextStep(current_);
  if (inStep_) endMs_ = current_.milliseconds;
}

bool WaveformReplay::level() {
  const Nanos now = clock_.now();
  if (lastRead_.count() < 0 || now - lastRead_ >= std::chrono::milliseconds(100)) {
    start_ = now;
    startOver();
  }
  lastRead_ = now;
  const Nanos t = now - start_;
  // A loop, because one reading can pass several short steps. Steps of 60, 5 and 40 ms end at 60,
  // 65 and 105, so going from t = 50 to t = 70 ms lands in the third.
  while (inStep_ && t >= Nanos(static_cast<long long>(endMs_ * 1e6))) {
    inStep_ = nextStep(current_);
    if (inStep_) endMs_ += current_.milliseconds;
  }
  return inStep_ && current_.level;
}

PortBus::PortBus() {
  for (auto& b : backends_) b = std::make_unique<SimulatedPort>();
}

void PortBus::bind(int base, std::unique_ptr<PortBackend> backend) {
  int offset = 0;
  const int i = indexOf(base, offset);
  // indexOf also accepts the status and control addresses, so the offset is checked: 0x379 is
  // found at offset 1 and refused.
  if (i < 0 || offset != 0) throw std::invalid_argument("not a port base");
  // The old backend is destroyed here, so pointers to it from backend() or simulated() go stale.
  // The written mark of the base is kept.
  backends_[i] = std::move(backend);
}

int PortBus::indexOf(int address, int& offset) const {
  for (size_t i = 0; i < kPortBases.size(); ++i) {
    // 0x37A is 0x378 + 2, giving index 1 and offset 2; 0x37B matches no base. offset is set only
    // on a match.
    if (address >= kPortBases[i] && address <= kPortBases[i] + 2) {
      offset = address - kPortBases[i];
      return static_cast<int>(i);
    }
  }
  return -1;
}

void PortBus::write(int address, std::uint8_t value) {
  int offset = 0;
  const int i = indexOf(address, offset);
  if (i < 0) return;
  if (offset == 0) written_[i] = true;
  backends_[i]->write(offset, value);
}

std::uint8_t PortBus::read(int address) {
  int offset = 0;
  const int i = indexOf(address, offset);
  if (i < 0) return 0xFF;
  if (offset == 2 && receiveLine) return static_cast<std::uint8_t>(0xE0 | (receiveLine() ? 1 : 0));
  return backends_[i]->read(offset);
}

void PortBus::releaseAll() noexcept {
  releaseWritten();
  written_.fill(false);
}

void PortBus::releaseWritten() noexcept {
  for (size_t i = 0; i < backends_.size(); ++i)
    if (written_[i]) backends_[i]->release();
}

PortBackend* PortBus::backend(int base) {
  int offset = 0;
  const int i = indexOf(base, offset);
  return i < 0 ? nullptr : backends_[i].get();
}

// A dynamic_cast of nullptr gives nullptr, so an unknown base needs no test of its own.
SimulatedPort* PortBus::simulated(int base) { return dynamic_cast<SimulatedPort*>(backend(base)); }

bool PortBus::wasWritten(int base) const {
  int offset = 0;
  const int i = indexOf(base, offset);
  return i >= 0 && written_[i];
}

}  // namespace velkar::platform
