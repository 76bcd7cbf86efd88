// The ppdev backend. The control register cannot be read from the hardware through
// ppdev (the driver answers with the last value written), so the key is wired to a
// real input, pin 15 (status bit 3, low while the key is down), and folded into the
// control reading as bit 0 on the same 0xE0 base the simulated port shows.
#include "platform/port_ppdev.h"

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
  PpdevPort(SysIo& io, std::string device, int fd) : io_(io), device_(std::move(device)), fd_(fd) {}

  ~PpdevPort() override {
    unsigned char zero = 0;
    io_.ioctl(fd_, PPWDATA, &zero);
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
    unsigned char zero = 0;
    io_.ioctl(fd_, PPWDATA, &zero);  // best effort: this runs on the way out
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
};

}  // namespace

std::unique_ptr<PortBackend> openPpdevPort(SysIo& io, const std::string& device) {
  const int fd = io.open(device.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw openError(device, errno);
  if (io.ioctl(fd, PPCLAIM, nullptr) != 0) {
    const int err = errno;
    io.close(fd);
    if (err == EBUSY) throw std::runtime_error(device + ": the port is busy (claimed by another program or driver)");
    throw openError(device, err);
  }
  // Whatever the last owner left in the data register, the key line starts up.
  unsigned char zero = 0;
  if (io.ioctl(fd, PPWDATA, &zero) != 0) {
    const int err = errno;
    io.ioctl(fd, PPRELEASE, nullptr);
    io.close(fd);
    throw std::runtime_error(device + ": writing the data register failed: " + std::strerror(err));
  }
  return std::make_unique<PpdevPort>(io, device, fd);
}

std::unique_ptr<PortBackend> openPpdevPort(const std::string& device) { return openPpdevPort(systemIo(), device); }

}  // namespace velkar::platform
