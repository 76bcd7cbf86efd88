// I/O ports of the three parallel-port bases (3BCh, 378h, 278h). Each base maps to a
// backend: simulated by default, or a real device. Offsets: 0 data, 1 status, 2 control.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/clock.h"

namespace velkar::platform {

constexpr std::array<int, 3> kPortBases = {0x3BC, 0x378, 0x278};

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  /// Writes one register (0 data, 1 status, 2 control).
  virtual void write(int offset, std::uint8_t value) = 0;
  /// Reads one register.
  virtual std::uint8_t read(int offset) = 0;
  /// Releases the key line (data register to 0) at once; called on every way out, from a
  /// crash handler too, so it makes async-signal-safe calls only and never throws.
  virtual void release() = 0;
  /// A short description for messages ("simulated", "/dev/parport0").
  virtual std::string describe() const = 0;
};

/// The simulated port: three registers; the control register reads back 0xE0 plus
/// bit 0 for the received key line, which `rxLine` supplies (idle when unset).
class SimulatedPort final : public PortBackend {
 public:
  void write(int offset, std::uint8_t value) override;
  std::uint8_t read(int offset) override;
  void release() override { data_ = 0; }
  std::string describe() const override { return "simulated"; }
  /// Supplies the received key line level (true = key down) at each control read.
  std::function<bool()> rxLine;
  /// Supplies the status register (the paddle's inputs) at each read; kIdleStatus when unset.
  std::function<std::uint8_t()> statusLines;
  /// No printer attached: the input lines float high.
  static constexpr std::uint8_t kIdleStatus = 0x78;

 private:
  std::uint8_t data_ = 0;
};

/// A recorded key-line waveform: each step holds a level for a time.
struct WaveStep {
  bool level;
  double milliseconds;
};
/// Reads a waveform file a line at a time: "<0|1> <milliseconds>" lines, blank lines and
/// "#" comments. Only a regular file is taken (an endless device or a FIFO is refused), and
/// a line longer than kMaxLine is a bad line, so a file is streamed, never held.
class WaveformReader {
 public:
  static constexpr std::size_t kMaxLine = 256;
  /// Throws std::runtime_error when the file cannot be opened or is not a regular file.
  explicit WaveformReader(const std::string& path);
  ~WaveformReader();
  WaveformReader(const WaveformReader&) = delete;
  WaveformReader& operator=(const WaveformReader&) = delete;
  /// The next step; false at the end. Throws std::runtime_error naming the line on a bad one.
  bool next(WaveStep& step);
  /// Back to the first line.
  void rewind();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  int line_ = 0;
};

/// Every step of a waveform file (see WaveformReader).
std::vector<WaveStep> loadWaveform(const std::string& path);

/// Replays a waveform by the monotonic clock; a read 100 ms or more after the previous
/// one starts it afresh from the top; after the last step the line stays idle.
class WaveformReplay {
 public:
  WaveformReplay(const Clock& clock, std::vector<WaveStep> steps);
  /// Streams the waveform file `path`, checked whole here (throws as WaveformReader does).
  WaveformReplay(const Clock& clock, const std::string& path);
  bool level();

 private:
  bool nextStep(WaveStep& step);
  void startOver();

  const Clock& clock_;
  std::vector<WaveStep> steps_;
  std::unique_ptr<WaveformReader> file_;  // the steps come from here when set
  std::size_t nextIndex_ = 0;             // the next of steps_
  WaveStep current_{false, 0};
  bool inStep_ = false;  // current_ is a step of the waveform (false: past its end)
  double endMs_ = 0;     // [ms] where current_ ends, from the start
  Nanos start_{0};
  Nanos lastRead_{-1};
};

class PortBus {
 public:
  PortBus();
  /// Binds `base` (one of kPortBases) to a backend; the others stay simulated.
  void bind(int base, std::unique_ptr<PortBackend> backend);
  /// Writes a byte to an address; addresses outside the three ports are ignored.
  void write(int address, std::uint8_t value);
  /// Reads a byte; 0xFF outside the three ports.
  std::uint8_t read(int address);
  /// Releases the key line of every port whose data register was written.
  void releaseAll() noexcept;
  /// The same, leaving what was written marked: safe in a signal handler.
  void releaseWritten() noexcept;
  /// The backend of a base (nullptr for an unknown base).
  PortBackend* backend(int base);
  /// The simulated backend of a base, or nullptr when it is bound to a device.
  SimulatedPort* simulated(int base);
  /// True when a base's data register has been written this run.
  bool wasWritten(int base) const;
  /// When set, reading any base's control register gives 0xE0 plus this key-line level
  /// (true = key down) instead of asking the backend: the receive source chosen with --rx.
  std::function<bool()> receiveLine;

 private:
  int indexOf(int address, int& offset) const;
  std::array<std::unique_ptr<PortBackend>, 3> backends_;
  std::array<bool, 3> written_{};
};

}  // namespace velkar::platform

namespace velkar::platform {

/// A parallel port through Linux ppdev ("/dev/parport0"): claimed on open, released and
/// closed on destruction. Throws std::runtime_error with a message an operator can act on.
std::unique_ptr<PortBackend> openPpdevPort(const std::string& device,
                                           std::optional<std::uint8_t> idleControl = std::nullopt);
/// A USB-serial keying line: "serial:/dev/ttyUSB0[:dtr|rts][:cts|dsr|dcd]". Data bit 0
/// drives DTR or RTS; the chosen modem input reads as control bit 0. Throws std::runtime_error.
std::unique_ptr<PortBackend> openSerialPort(const std::string& option);
/// True when `device` (up to a first ':', which starts the serial line options) is a
/// terminal device: its canonical path is /dev/tty*, /dev/pts/* or /dev/serial/*.
bool isSerialDevice(const std::string& device);
/// Opens what --port binds to a base: "serial:..." or a terminal device (with or without
/// line options) as a serial port, anything else as a parallel port through ppdev.
std::unique_ptr<PortBackend> openPortDevice(const std::string& device);

}  // namespace velkar::platform
