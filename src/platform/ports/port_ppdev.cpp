// The ppdev backend. The control register cannot be read from the hardware through
// ppdev (the driver answers with the last value written), so the key is wired to a
// real input, pin 15 (status bit 3, low while the key is down), and folded into the
// control reading as bit 0 on the same 0xE0 base the simulated port shows.
#include "platform/ports/port_ppdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velkar::platform {

namespace {

std::runtime_error openError(const std::string& device, int err) {
  return std::runtime_error(deviceError(device, err, "no such parallel port (is the ppdev module loaded?)", "lp"));
}

class PpdevPort final : public PortBackend {
 public:
  PpdevPort(SysIo& io, std::string device, int fd, std::optional<std::uint8_t> idleControl)
      : io_(io), device_(std::move(device)), fd_(fd), idleControl_(idleControl) {}

  ~PpdevPort() override {
    release();
    io_.ioctl(fd_, PPRELEASE, nullptr);
    io_.close(fd_);
  }

  void write(int offset, std::uint8_t value) override {
    unsigned char byte = value;
    switch (offset) {
      case 0: call(PPWDATA, &byte, "writing the data register"); break;
      case 1: break;  // the status register takes no writes, as on the real port
      default: call(PPWCONTROL, &byte, "writing the control register"); break;
    }
  }

  std::uint8_t read(int offset) override {
    unsigned char byte = 0;
    switch (offset) {
      case 0: call(PPRDATA, &byte, "reading the data register"); return byte;
      case 1: call(PPRSTATUS, &byte, "reading the status register"); return byte;
      default:
        call(PPRSTATUS, &byte, "reading the key line");
        return static_cast<std::uint8_t>(0xE0 | ((byte & PARPORT_STATUS_ERROR) ? 0 : 1));
    }
  }

  void release() override {
    // Best effort: this runs on the way out.
    unsigned char zero = 0;
    io_.ioctl(fd_, PPWDATA, &zero);
    if (!idleControl_) return;
    unsigned char idle = *idleControl_;
    io_.ioctl(fd_, PPWCONTROL, &idle);
  }

  std::string describe() const override { return device_; }

 private:
  void call(unsigned long request, unsigned char* arg, const char* what) {
    if (io_.ioctl(fd_, request, arg) == 0) return;
    throw std::runtime_error(device_ + ": " + what + " failed: " + std::strerror(errno));
  }

  SysIo& io_;
  std::string device_;
  int fd_;
  std::optional<std::uint8_t> idleControl_;
};

}  // namespace

std::unique_ptr<PortBackend> openPpdevPort(SysIo& io, const std::string& device,
                                           std::optional<std::uint8_t> idleControl) {
  const int fd = io.open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw openError(device, errno);
  if (io.ioctl(fd, PPCLAIM, nullptr) != 0) {
    const int err = errno;
    io.close(fd);
    if (err == EBUSY) throw std::runtime_error(device + ": the port is busy (claimed by another program or driver)");
    throw openError(device, err);
  }
  // Whatever the last owner left in the registers, the key line starts up.
  auto start = [&](unsigned long request, unsigned char value, const char* what) {
    if (io.ioctl(fd, request, &value) == 0) return;
    const int err = errno;
    io.ioctl(fd, PPRELEASE, nullptr);
    io.close(fd);
    throw std::runtime_error(device + ": " + what + " failed: " + std::strerror(err));
  };
  start(PPWDATA, 0, "writing the data register");
  if (idleControl) start(PPWCONTROL, *idleControl, "writing the control register");
  return std::make_unique<PpdevPort>(io, device, fd, idleControl);
}

std::unique_ptr<PortBackend> openPpdevPort(const std::string& device, std::optional<std::uint8_t> idleControl) {
  return openPpdevPort(systemIo(), device, idleControl);
}

}  // namespace velkar::platform
