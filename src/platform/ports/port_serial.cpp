// The serial keying backend. Linux raises DTR and RTS when a serial device is opened,
// so both are dropped before anything else; HUPCL then makes the driver drop them when
// the device closes, which also happens when the process dies without cleaning up.
#include "platform/ports/port_serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace velkar::platform {

namespace {

struct SerialLines {
  std::string device;
  int keyLine = TIOCM_DTR;    // the output that follows data bit 0; the other stays down
  int inputLine = TIOCM_CTS;  // the received key line
  const char* keyName = "DTR";
  const char* inputName = "CTS";
};

SerialLines parseSerialOption(const std::string& option) {
  const std::string prefix = "serial:";
  if (option.rfind(prefix, 0) != 0) throw std::runtime_error(option + ": a serial port is written serial:DEVICE");
  std::vector<std::string> fields;
  size_t from = prefix.size();
  for (;;) {
    const size_t colon = option.find(':', from);
    fields.push_back(option.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  SerialLines s;
  s.device = fields[0];
  if (s.device.empty()) throw std::runtime_error(option + ": no serial device named");
  bool output = false, input = false;
  for (size_t i = 1; i < fields.size(); ++i) {
    std::string f = fields[i];
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!output && (f == "dtr" || f == "rts")) {
      output = true;
      const bool dtr = f == "dtr";
      s.keyLine = dtr ? TIOCM_DTR : TIOCM_RTS;
      s.keyName = dtr ? "DTR" : "RTS";
    } else if (!input && (f == "cts" || f == "dsr" || f == "dcd")) {
      input = true;
      s.inputLine = f == "cts" ? TIOCM_CTS : f == "dsr" ? TIOCM_DSR : TIOCM_CD;
      s.inputName = f == "cts" ? "CTS" : f == "dsr" ? "DSR" : "DCD";
    } else {
      throw std::runtime_error(option + ": unexpected '" + fields[i] +
                               "' (give at most one of dtr, rts and one of cts, dsr, dcd)");
    }
  }
  return s;
}

std::runtime_error openError(const std::string& device, int err) {
  return std::runtime_error(deviceError(device, err, "no such serial device (is the adapter plugged in?)", "dialout"));
}

class SerialPort final : public PortBackend {
 public:
  SerialPort(SysIo& io, SerialLines lines, int fd) : io_(io), lines_(std::move(lines)), fd_(fd) {}

  ~SerialPort() override {
    int both = TIOCM_DTR | TIOCM_RTS;
    io_.ioctl(fd_, TIOCMBIC, &both);
    io_.close(fd_);
  }

  void write(int offset, std::uint8_t value) override {
    if (offset != 0) return;  // only the data register has lines behind it
    int line = lines_.keyLine;
    if (io_.ioctl(fd_, (value & 1) ? TIOCMBIS : TIOCMBIC, &line) != 0) fail("keying");
    // Bit 1 drives the other output (PTT); it is touched only when it changes, so keying
    // on bit 0 alone costs one call per edge.
    const bool other = (value & 2) != 0;
    if (other == otherUp_) return;
    int otherLine = otherLine_();
    if (io_.ioctl(fd_, other ? TIOCMBIS : TIOCMBIC, &otherLine) != 0) fail("switching PTT");
    otherUp_ = other;
  }

  std::uint8_t read(int offset) override {
    if (offset == 0) return 0;
    int status = 0;
    if (io_.ioctl(fd_, TIOCMGET, &status) != 0) fail(offset == 1 ? "reading the paddle" : "reading the key line");
    if (offset == 2) return static_cast<std::uint8_t>(0xE0 | ((status & lines_.inputLine) ? 1 : 0));
    // The status register shows the modem inputs as a parallel port shows its input pins
    // with nothing attached (0x78), each asserted input pulling its bit low: DCD bit 3,
    // CTS bit 4, DSR bit 5, RI bit 6. The paddle is read there.
    std::uint8_t bits = 0x78;
    if (status & TIOCM_CD) bits &= static_cast<std::uint8_t>(~0x08);
    if (status & TIOCM_CTS) bits &= static_cast<std::uint8_t>(~0x10);
    if (status & TIOCM_DSR) bits &= static_cast<std::uint8_t>(~0x20);
    if (status & TIOCM_RI) bits &= static_cast<std::uint8_t>(~0x40);
    return bits;
  }

  void release() override {
    int line = lines_.keyLine | (otherUp_ ? otherLine_() : 0);
    io_.ioctl(fd_, TIOCMBIC, &line);  // best effort: this runs on the way out
    otherUp_ = false;
  }

  std::string describe() const override {
    return "serial:" + lines_.device + " (" + lines_.keyName + " keys, " + lines_.inputName + " reads)";
  }

 private:
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(lines_.device + ": " + what + " failed: " + std::strerror(errno));
  }

  int otherLine_() const { return lines_.keyLine == TIOCM_DTR ? TIOCM_RTS : TIOCM_DTR; }

  SysIo& io_;
  SerialLines lines_;
  int fd_;
  bool otherUp_ = false;  // the other output, raised by data bit 1
};

}  // namespace

std::unique_ptr<PortBackend> openSerialPort(SysIo& io, const std::string& option) {
  SerialLines s = parseSerialOption(option);
  // Non-blocking, so a missing carrier does not hold up the open; no controlling terminal.
  const int fd = io.open(s.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw openError(s.device, errno);
  auto fail = [&](const std::string& what) {
    const int err = errno;
    int both = TIOCM_DTR | TIOCM_RTS;
    io.ioctl(fd, TIOCMBIC, &both);
    io.close(fd);
    return std::runtime_error(s.device + ": " + what + ": " + std::strerror(err));
  };
  int both = TIOCM_DTR | TIOCM_RTS;
  if (io.ioctl(fd, TIOCMBIC, &both) != 0) {
    if (errno == ENOTTY || errno == EINVAL) throw fail("not a serial port with modem control lines");
    throw fail("dropping DTR and RTS failed");
  }
  termios t{};
  if (io.tcgetattr(fd, &t) != 0) throw fail("reading the line settings failed");
  // HUPCL: the driver drops the lines on the last close. CLOCAL: carrier changes (a key
  // on DCD) must not hang the line up.
  t.c_cflag |= HUPCL | CLOCAL;
  if (io.tcsetattr(fd, TCSANOW, &t) != 0) throw fail("setting HUPCL failed");
  // Keep other programs (modem probers) from opening the device and toggling the lines;
  // a driver that cannot do that is still usable.
  io.ioctl(fd, TIOCEXCL, nullptr);
  return std::make_unique<SerialPort>(io, std::move(s), fd);
}

std::unique_ptr<PortBackend> openSerialPort(const std::string& option) { return openSerialPort(systemIo(), option); }

}  // namespace velkar::platform
