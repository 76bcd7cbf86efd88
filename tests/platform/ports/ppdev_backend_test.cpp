// The ppdev backend through the system-call seam: the exact calls for claiming,
// keying, reading the key line and letting go, and the messages when the port cannot
// be had.
#include <gtest/gtest.h>

#include "platform/ports/port_ppdev.h"
#include "platform/system/fake_sys_io.h"

namespace velkar::platform {
namespace {

using testing::FakeSysIo;
using Calls = std::vector<std::string>;

TEST(PpdevBackend, ClaimKeyReadRelease) {
  FakeSysIo io;
  auto port = openPpdevPort(io, "/dev/parport0");
  // Opening already writes 0 to the data register, so the line is key up before the caller's first
  // write.
  EXPECT_EQ((Calls{"open /dev/parport0 RDWR|CLOEXEC", "PPCLAIM", "PPWDATA 00"}), io.log());
  EXPECT_EQ("/dev/parport0", port->describe());

  io.clearLog();
  port->write(0, 1);     // key down
  port->write(0, 0);     // key up
  port->write(1, 0x55);  // the status register takes no writes
  port->write(2, 0);     // control, as at start-up
  io.status = 0x78;      // pin 15 high: key up
  // Register 2 is computed from the status register: bit 3 (pin 15) is inverted into bit 0 and the
  // upper bits read as 0xE0, so 0x78 gives 0xE0 and 0x70 gives 0xE1.
  EXPECT_EQ(0xE0, port->read(2));
  io.status = 0x70;  // pin 15 pulled low: key down
  EXPECT_EQ(0xE1, port->read(2));
  port->release();
  // The write to register 1 leaves no entry here, and each read asks the port again instead of
  // reusing an earlier status.
  EXPECT_EQ((Calls{"PPWDATA 01", "PPWDATA 00", "PPWCONTROL 00", "PPRSTATUS", "PPRSTATUS", "PPWDATA 00"}), io.log());

  io.clearLog();
  // release() only drops the lines and keeps the claim; destroying the port drops them again, then
  // gives up the claim, then closes, in that order.
  port.reset();
  EXPECT_EQ((Calls{"PPWDATA 00", "PPRELEASE", "close"}), io.log());
}

TEST(PpdevBackend, WiringKeyedOnTheControlLinesReleasesThemToo) {
  FakeSysIo io;
  // The third argument is the control value at rest: it is written after the data register on
  // opening, on release() and on destruction. Without it, as in the test above, none of these
  // touches the control register.
  auto port = openPpdevPort(io, "/dev/parport0", 0x09);
  EXPECT_EQ((Calls{"open /dev/parport0 RDWR|CLOEXEC", "PPCLAIM", "PPWDATA 00", "PPWCONTROL 09"}), io.log());
  io.clearLog();
  port->write(2, 0x05);
  port->release();
  EXPECT_EQ((Calls{"PPWCONTROL 05", "PPWDATA 00", "PPWCONTROL 09"}), io.log());
  io.clearLog();
  port.reset();
  EXPECT_EQ((Calls{"PPWDATA 00", "PPWCONTROL 09", "PPRELEASE", "close"}), io.log());
}

TEST(PpdevBackend, OpenFailuresSayWhatToDo) {
  struct Case {
    const char* call;
    int err;
    const char* message;
    Calls calls;
  };
  // The expected calls show how far the undoing goes: a failed open has nothing to close, a
  // refused claim is closed without PPRELEASE, and a failed first write gives back both.
  const Case cases[] = {
      {"open",
       ENOENT,
       "/dev/parport0: no such parallel port (is the ppdev module loaded?)",
       {"open /dev/parport0 RDWR|CLOEXEC"}},
      {"open",
       EACCES,
       "/dev/parport0: permission denied; add yourself to the lp group",
       {"open /dev/parport0 RDWR|CLOEXEC"}},
      {"PPCLAIM",
       EBUSY,
       "/dev/parport0: the port is busy (claimed by another program or driver)",
       {"open /dev/parport0 RDWR|CLOEXEC", "PPCLAIM", "close"}},
      {"PPWDATA",
       EIO,
       "/dev/parport0: writing the data register failed: Input/output error",
       {"open /dev/parport0 RDWR|CLOEXEC", "PPCLAIM", "PPWDATA 00", "PPRELEASE", "close"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakeSysIo io;
    io.failOn(c.call, c.err);
    try {
      openPpdevPort(io, "/dev/parport0");
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(c.message, e.what());
    }
    EXPECT_EQ(c.calls, io.log());
  }
}

TEST(PpdevBackend, LostPortIsReportedButReleaseStaysQuiet) {
  FakeSysIo io;
  auto port = openPpdevPort(io, "/dev/parport0");
  // The failures are set only after opening, because opening writes the data register itself and
  // would throw.
  io.failOn("PPWDATA", ENODEV);
  io.failOn("PPRSTATUS", ENODEV);
  EXPECT_THROW(port->write(0, 1), std::runtime_error);
  EXPECT_THROW(port->read(2), std::runtime_error);
  // release() meets the same PPWDATA failure as write() but swallows it. The port's destructor
  // then runs with the failure still set.
  EXPECT_NO_THROW(port->release());
}

}  // namespace
}  // namespace velkar::platform
