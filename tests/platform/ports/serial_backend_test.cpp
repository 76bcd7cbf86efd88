// The serial keying backend through the system-call seam: the open sequence that keeps
// the key line up, which lines the options choose, and the failures.
#include <gtest/gtest.h>

#include "platform/ports/port_serial.h"
#include "platform/system/fake_sys_io.h"

namespace velkar::platform {
namespace {

using testing::FakeSysIo;
using Calls = std::vector<std::string>;

// Opens serial ports on a FakeSysIo and checks the exact calls that reach the system, and the
// state of the modem lines after them. Every test makes its own fake, opens the port from an
// option string and then drives it through register writes to 0, reads of 2, and release(). Bit 0
// of the written value moves the key line and bit 1 the other output line; the chosen input comes
// back in bit 0 of the value read. Tests that look only at later calls clear the log once the port
// is open.
TEST(SerialBackend, OpenDropsBothLinesBeforeAnythingElse) {
  // Declared before the port so that it is destroyed after it: the port's destructor still makes
  // calls on the fake.
  FakeSysIo io;
  auto port = openSerialPort(io, "serial:/dev/ttyUSB0");
  EXPECT_EQ((Calls{"open /dev/ttyUSB0 RDWR|NOCTTY|NONBLOCK|CLOEXEC", "TIOCMBIC DTR|RTS", "tcgetattr",
                   "tcsetattr HUPCL|CLOCAL", "TIOCEXCL"}),
            io.log());
  // Linux raised both lines on open; from the very next call on they stay down until
  // the station keys.
  port->write(0, 0);
  // The two writes bring the log to seven calls: five from the open, a TIOCMBIC for 0 and a
  // TIOCMBIS for 1.
  port->write(0, 1);
  const auto lines = io.linesLog();
  // The assertion stops the test here on a wrong count, since back() below needs a non-empty list.
  ASSERT_EQ(7u, lines.size());
  // Entry 0, the open itself, is skipped because both lines are up there, and so is the last
  // entry, where the key is down.
  for (size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(0, lines[i]) << io.log()[i];
  EXPECT_EQ(TIOCM_DTR, lines.back());
}

TEST(SerialBackend, OptionsChooseTheLines) {
  struct Case {
    const char* option;
    const char* keyed;
    int input;
    const char* description;
  };
  // The last case puts the input before the key line and in capitals, so neither order nor case
  // may matter to the parser.
  const Case cases[] = {
      {"serial:/dev/ttyUSB0", "DTR", TIOCM_CTS, "serial:/dev/ttyUSB0 (DTR keys, CTS reads)"},
      {"serial:/dev/ttyUSB0:rts", "RTS", TIOCM_CTS, "serial:/dev/ttyUSB0 (RTS keys, CTS reads)"},
      {"serial:/dev/ttyUSB0:rts:dsr", "RTS", TIOCM_DSR, "serial:/dev/ttyUSB0 (RTS keys, DSR reads)"},
      {"serial:/dev/ttyACM1:DCD:dtr", "DTR", TIOCM_CD, "serial:/dev/ttyACM1 (DTR keys, DCD reads)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    FakeSysIo io;
    auto port = openSerialPort(io, c.option);
    EXPECT_EQ(c.description, port->describe());
    // Drops the calls of the open, which would otherwise precede the two that the writes are
    // compared with.
    io.clearLog();
    port->write(0, 1);
    port->write(0, 0);
    EXPECT_EQ((Calls{std::string("TIOCMBIS ") + c.keyed, std::string("TIOCMBIC ") + c.keyed}), io.log());
    // Only the chosen input counts; the others are ignored.
    io.modemInputs = (TIOCM_CTS | TIOCM_DSR | TIOCM_CD) & ~c.input;
    // With the chosen input low, bit 0 stays clear although the two other inputs are high; raising
    // it alone turns 0xE0 into 0xE1.
    EXPECT_EQ(0xE0, port->read(2));
    io.modemInputs = c.input;
    EXPECT_EQ(0xE1, port->read(2));
  }
}

TEST(SerialBackend, ReleaseAndCloseDropTheLines) {
  FakeSysIo io;
  auto port = openSerialPort(io, "serial:/dev/ttyUSB0:rts");
  port->write(0, 1);
  io.clearLog();
  port->release();
  // Destroying the port clears both lines again, whichever one keys, and then closes. release()
  // before it cleared RTS alone, because DTR had not been raised since the open.
  port.reset();
  EXPECT_EQ((Calls{"TIOCMBIC RTS", "TIOCMBIC DTR|RTS", "close"}), io.log());
}

TEST(SerialBackend, DataBitOneDrivesTheOtherLineOnlyWhenItChanges) {
  FakeSysIo io;
  auto port = openSerialPort(io, "serial:/dev/ttyUSB0");
  io.clearLog();
  port->write(0, 2);  // PTT on, key up
  port->write(0, 3);  // key down
  port->write(0, 2);
  port->release();  // the raised PTT line goes down with the key line
  port->release();
  // Writing 2 clears DTR and raises RTS; 3 differs from it in bit 0 alone, so just DTR moves. The
  // first release() finds RTS up and clears both lines, the second finds it down and clears DTR
  // only.
  EXPECT_EQ((Calls{"TIOCMBIC DTR", "TIOCMBIS RTS", "TIOCMBIS DTR", "TIOCMBIC DTR", "TIOCMBIC DTR|RTS", "TIOCMBIC DTR"}),
            io.log());
}

TEST(SerialBackend, BadOptionsAreRefusedBeforeOpening) {
  // In order: no path, an unknown line name, two key lines, two inputs, and a path without the
  // "serial:" prefix.
  for (const char* option : {"serial:", "serial:/dev/ttyUSB0:xyz", "serial:/dev/ttyUSB0:dtr:rts",
                             "serial:/dev/ttyUSB0:cts:dsr", "/dev/ttyUSB0"}) {
    SCOPED_TRACE(option);
    FakeSysIo io;
    EXPECT_THROW(openSerialPort(io, option), std::runtime_error);
    EXPECT_TRUE(io.log().empty());
  }
}

TEST(SerialBackend, OpenFailuresSayWhatToDo) {
  struct Case {
    const char* call;
    int err;
    const char* message;
    // Whether a descriptor existed when the call failed: a failed open leaves nothing to close,
    // while a later failure must close it before throwing.
    bool closed;
  };
  const Case cases[] = {
      {"open", ENOENT, "/dev/ttyUSB0: no such serial device (is the adapter plugged in?)", false},
      {"open", EACCES, "/dev/ttyUSB0: permission denied; add yourself to the dialout group", false},
      {"open", EBUSY, "/dev/ttyUSB0: the device is busy (in use by another program)", false},
      {"TIOCMBIC", ENOTTY, "/dev/ttyUSB0: not a serial port with modem control lines: Inappropriate ioctl for device",
       true},
      {"tcsetattr", EIO, "/dev/ttyUSB0: setting HUPCL failed: Input/output error", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FakeSysIo io;
    io.failOn(c.call, c.err);
    try {
      openSerialPort(io, "serial:/dev/ttyUSB0");
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(c.message, e.what());
    }
    // back() has an entry even when the open fails, since the fake logs a call before failing it.
    EXPECT_EQ(c.closed, io.log().back() == "close");
  }
}

TEST(SerialBackend, LostAdapterIsReportedButReleaseStaysQuiet) {
  FakeSysIo io;
  auto port = openSerialPort(io, "serial:/dev/ttyUSB0");
  // Set after the open, which itself needs TIOCMBIC to succeed.
  io.failOn("TIOCMBIS", EIO);
  io.failOn("TIOCMBIC", EIO);
  io.failOn("TIOCMGET", EIO);
  EXPECT_THROW(port->write(0, 1), std::runtime_error);
  EXPECT_THROW(port->read(2), std::runtime_error);
  // release() runs into the failing TIOCMBIC and must swallow it. The port's destructor meets the
  // same failure at the end of the test, where an exception would end the program.
  EXPECT_NO_THROW(port->release());
}

}  // namespace
}  // namespace velkar::platform
