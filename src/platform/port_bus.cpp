// The port bus, the simulated port and the key-line waveform replay.
#include "platform/port_bus.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velkar::platform {

// Maps port addresses onto three backends and replays a recorded key line against a clock. PortBus
// turns an address into a backend index and a register offset, then hands the offset to that
// backend. A write to a data register also marks its port, and the marks decide which backends a
// later release reaches. The replay sums the step durations once into end times, so a reading only
// moves an index forward.
void SimulatedPort::write(int offset, std::uint8_t value) {
  // The status register ignores writes, as on a real port; the control register's
  // reading is the received key line whatever was written to it.
  if (offset == 0) data_ = value;
}

std::uint8_t SimulatedPort::read(int offset) {
  switch (offset) {
    case 0: return data_;
    case 1: return 0x78;  // no printer attached: the input lines float high
    // rxLine is tested before the call because calling an empty std::function throws; unset, it
    // reads as key up, 0xE0, and key down reads 0xE1.
    default: return static_cast<std::uint8_t>(0xE0 | ((rxLine && rxLine()) ? 1 : 0));
  }
}

std::vector<WaveStep> loadWaveform(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open waveform file " + path);
  std::vector<WaveStep> steps;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    std::istringstream fields(line);
    int level = -1;
    double ms = -1;
    std::string extra;
    if (!(fields >> level >> ms) || (fields >> extra) || (level != 0 && level != 1) || ms < 0)
      throw std::runtime_error(path + ":" + std::to_string(number) + ": expected \"<0|1> <milliseconds>\"");
    steps.push_back({level == 1, ms});
  }
  return steps;
}

WaveformReplay::WaveformReplay(const Clock& clock, std::vector<WaveStep> steps)
    : clock_(clock), steps_(std::move(steps)) {
  double total = 0;
  for (const auto& s : steps_) {
    // Ends come from the running sum, so truncation to whole nanoseconds does not build up: steps
    // of 60 and 40 ms end at 60,000,000 and 100,000,000 ns.
    total += s.milliseconds;
    ends_.push_back(Nanos(static_cast<long long>(total * 1e6)));
  }
}

bool WaveformReplay::level() {
  const Nanos now = clock_.now();
  // A negative lastRead_ stands for no reading yet. The gap is measured from the previous reading,
  // so 99 ms carries on and 100 ms restarts.
  if (lastRead_.count() < 0 || now - lastRead_ >= std::chrono::milliseconds(100)) {
    start_ = now;
    index_ = 0;
  }
  lastRead_ = now;
  const Nanos t = now - start_;
  while (index_ < ends_.size() && t >= ends_[index_]) ++index_;
  return index_ < steps_.size() && steps_[index_].level;
}

PortBus::PortBus() {
  for (auto& b : backends_) b = std::make_unique<SimulatedPort>();
}

void PortBus::bind(int base, std::unique_ptr<PortBackend> backend) {
  int offset = 0;
  const int i = indexOf(base, offset);
  if (i < 0 || offset != 0) throw std::invalid_argument("not a port base");
  backends_[i] = std::move(backend);
}

int PortBus::indexOf(int address, int& offset) const {
  for (size_t i = 0; i < kPortBases.size(); ++i) {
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
  // Marked before the backend is called, so a port whose write throws is still released later.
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
  // The release must come before the clearing, since it picks the backends by these marks.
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

SimulatedPort* PortBus::simulated(int base) { return dynamic_cast<SimulatedPort*>(backend(base)); }

bool PortBus::wasWritten(int base) const {
  int offset = 0;
  const int i = indexOf(base, offset);
  return i >= 0 && written_[i];
}

}  // namespace velkar::platform
