// Which backend a --port device gets: terminal devices are serial ports with or without
// the serial: prefix; anything else goes to ppdev, and its refusal shows the serial form.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/ports/port_bus.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

class PortOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(0, ::grantpt(master_));
    ASSERT_EQ(0, ::unlockpt(master_));
    pty_ = ::ptsname(master_);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
  }
  int master_ = -1;
  std::string pty_;
  testing::TempStationDir dir;
};

TEST_F(PortOpen, TerminalDevicesAreSerialPorts) {
  std::filesystem::create_symlink(pty_, "by-id-adapter");
  std::filesystem::create_symlink("/dev/null", "not-a-tty");
  struct Case {
    std::string device;
    bool serial;
  };
  const Case cases[] = {
      {pty_, true},
      {pty_ + ":rts:dsr", true},
      {"by-id-adapter", true},  // a link is judged by what it names
      {"/dev/ttyUSB97", true},  // an adapter that is not plugged in
      {"/dev/ttyS0", true},
      {"/dev/parport0", false},
      {"/dev/null", false},
      {"not-a-tty", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(c.serial, isSerialDevice(c.device));
  }
}

TEST_F(PortOpen, EachDeviceReachesItsBackend) {
  // A pty has no modem control lines: only the serial backend says so.
  struct Case {
    std::string device;
    std::string says;
  };
  const Case cases[] = {
      {pty_, pty_ + ": not a serial port with modem control lines"},
      {"serial:" + pty_, pty_ + ": not a serial port with modem control lines"},
      {"/dev/null", "; a serial port is written serial:/dev/null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    try {
      openPortDevice(c.device);
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.says)) << e.what();
    }
  }
}

}  // namespace
}  // namespace velkar::platform
