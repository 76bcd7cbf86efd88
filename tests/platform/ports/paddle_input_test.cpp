// The paddle option, where its contacts are read in a status register (parallel pins and
// the serial backend's modem inputs alike), and the recorded paddle waveform.
#include "platform/ports/paddle_input.h"

#include <gtest/gtest.h>

#include "platform/ports/port_serial.h"
#include "platform/system/fake_sys_io.h"
#include "support/station_fixture.h"

namespace velkar::platform {
namespace {

using namespace std::chrono_literals;

TEST(PaddleOption, ChoosesContactsAndMode) {
  struct Case {
    const char* option;
    const char* described;
  };
  const Case cases[] = {
      {"pp", "dit pin 13, dah pin 12, iambic B"},
      {"pp:dit=15,dah=13", "dit pin 15, dah pin 13, iambic B"},
      {"pp:dit=11,dah=10,mode=a", "dit pin 11, dah pin 10, iambic A"},
      {"PP:swap,mode=straight", "dit pin 12, dah pin 13, straight"},
      {"mode=a", "dit pin 13, dah pin 12, iambic A"},
      {"serial", "dit DSR, dah CTS, iambic B"},
      {"serial:dsr,cts,swap", "dit CTS, dah DSR, iambic B"},
      {"serial:dcd,ri", "dit DCD, dah RI, iambic B"},
      {"serial:dit=cts,dah=dcd,mode=b", "dit CTS, dah DCD, iambic B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    PaddleSetup s;
    EXPECT_EQ("", parsePaddleOption(c.option, s));
    EXPECT_EQ(c.described, s.describe());
  }
}

TEST(PaddleOption, RefusesWhatCannotBeWired) {
  struct Case {
    const char* option;
    const char* reason;
  };
  const Case cases[] = {
      {"pp:dit=2", "a paddle pin is 10, 11, 12, 13 or 15, not 2"},
      {"pp:dit=13,dah=13", "dit and dah need two inputs, not both pin 13"},
      {"serial:dsr,dsr", "dit and dah need two inputs, not both DSR"},
      {"serial:dtr", "a serial line is dsr, cts, dcd or ri, not dtr"},
      {"pp:mode=c", "mode is a, b or straight, not c"},
      {"pp:dsr", "unexpected 'dsr'"},
      {"serial:dsr,cts,dcd", "unexpected 'dcd'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    PaddleSetup s;
    EXPECT_NE(std::string::npos, parsePaddleOption(c.option, s).find(c.reason)) << parsePaddleOption(c.option, s);
  }
}

TEST(PaddleContacts, ReadInTheStatusRegister) {
  // A contact pulls its input low; the busy pin (11) reads inverted, as on the port.
  struct Case {
    const char* option;
    std::uint8_t status;
    bool dit, dah;
  };
  const Case cases[] = {
      {"pp", 0x78, false, false},
      {"pp", 0x68, true, false},                       // pin 13 low
      {"pp", 0x48, true, true},                        // pins 13 and 12 low
      {"pp:dit=11,dah=15", 0x78 | 0x80, true, false},  // busy pin low reads as bit 7 set
      {"pp:dit=11,dah=15", 0x70, false, true},         // pin 15 low
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.status));
    PaddleSetup s;
    ASSERT_EQ("", parsePaddleOption(c.option, s));
    const PaddleContacts got = contactsIn(c.status, s);
    EXPECT_EQ(c.dit, got.dit);
    EXPECT_EQ(c.dah, got.dah);
    // The simulated port's reading for those contacts gives them back.
    const PaddleContacts back = contactsIn(statusWith(SimulatedPort::kIdleStatus, s, got), s);
    EXPECT_EQ(c.dit, back.dit);
    EXPECT_EQ(c.dah, back.dah);
  }
}

TEST(PaddleContacts, SerialModemInputsAsTheStatusRegister) {
  testing::FakeSysIo io;
  auto port = openSerialPort(io, "serial:/dev/ttyUSB0");
  PaddleSetup s;
  ASSERT_EQ("", parsePaddleOption("serial:dsr,cts", s));
  struct Case {
    int inputs;
    bool dit, dah;
  };
  const Case cases[] = {
      {0, false, false},
      {TIOCM_DSR, true, false},
      {TIOCM_CTS, false, true},
      {TIOCM_DSR | TIOCM_CTS | TIOCM_CD, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs);
    io.modemInputs = c.inputs;
    const PaddleContacts got = contactsIn(port->read(1), s);
    EXPECT_EQ(c.dit, got.dit);
    EXPECT_EQ(c.dah, got.dah);
  }
  io.modemInputs = 0;
  EXPECT_EQ(0x78, port->read(1));  // nothing asserted reads as a parallel port with nothing attached
}

TEST(PaddleWaveform, LoadsAndReplaysFromTheFirstReading) {
  testing::TempStationDir dir;
  testing::writeFile("p.wave", "# dit dah ms\n0 0 10\r\n1 0 20\n\n0 1 5.5\n");
  VirtualClock clock;
  PaddleReplay replay(clock, loadPaddleWaveform("p.wave"));
  clock.advance(1s);  // the replay starts when it is first read, not when it is made
  struct At {
    Nanos t;
    bool dit, dah;
  };
  const At ats[] = {{0ms, false, false}, {10ms, true, false}, {29ms, true, false},
                    {30ms, false, true}, {35ms, false, true}, {36ms, false, false}};
  Nanos was{0};
  for (const auto& a : ats) {
    clock.advance(a.t - was);
    was = a.t;
    const PaddleContacts c = replay.contacts();
    EXPECT_EQ(a.dit, c.dit) << a.t.count();
    EXPECT_EQ(a.dah, c.dah) << a.t.count();
  }
  // Not read for 100 ms: it starts again from the top.
  clock.advance(100ms);
  EXPECT_FALSE(replay.contacts().any());
  clock.advance(10ms);
  EXPECT_TRUE(replay.contacts().dit);

  testing::writeFile("bad.wave", "0 0 10\n1 2 20\n");
  try {
    loadPaddleWaveform("bad.wave");
    FAIL() << "a bad line was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("bad.wave:2:"));
  }
}

}  // namespace
}  // namespace velkar::platform
