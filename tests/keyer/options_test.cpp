// velkar-keyer's command line and device names: the options of the daemon it stands in
// for in short and long form, the values refused at start (status 1), and which names
// are devices.
#include "keyer/options.h"

#include <gtest/gtest.h>

#include "keyer/wiring.h"

namespace velkar::keyer {
namespace {

// Runs the parser on the shape of argv that main() gets: the program name first, a null pointer
// last, and an argc that leaves the null out. The pointers in argv point into the strings of args,
// so the name is inserted before the first data() call; a later insert could move the strings and
// leave the pointers dangling.
ParsedOptions parse(std::vector<std::string> args) {
  args.insert(args.begin(), "velkar-keyer");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return parseKeyerOptions(static_cast<int>(args.size()), argv.data());
}

TEST(KeyerOptions, TheCommandLineOfTheDaemonItReplaces) {
  // A value may itself begin with a dash: "-20" after -w is its weighting, not another option. The
  // short letters -ii can share one dash.
  const ParsedOptions p = parse({"-d", "ttyUSB0", "-p", "7000", "-s", "30",  "-T", "650",    "-w", "-20", "-t", "25",
                                 "-x", "n",       "-v", "40",   "-n", "-ii", "-f", "stderr", "-P", "5",   "-I", "3"});
  // An exit status of -1 means the start goes on. ASSERT ends the test on a refused line, with the
  // parser's message shown, before the options are read.
  ASSERT_EQ(-1, p.exitStatus) << p.output;
  const KeyerOptions& o = p.options;
  EXPECT_EQ("ttyUSB0", o.device);
  EXPECT_EQ(7000, o.port);
  EXPECT_EQ(30, o.settings.wpm);
  EXPECT_EQ(650, o.settings.toneHz);
  EXPECT_EQ(-20, o.settings.weighting);
  EXPECT_EQ(25, o.settings.pttDelayMs);
  EXPECT_EQ('n', o.settings.soundSystem);
  EXPECT_EQ(40, o.settings.volume);
  EXPECT_TRUE(o.foreground);
  EXPECT_EQ(Verbosity::Details, o.verbosity);  // warnings and two more
  EXPECT_EQ("stderr", o.debugFile);
  EXPECT_EQ(5, o.priority);

  // The long names take their value after "=" or as the next argument, and the line mixes both.
  // The weighting of 50 is the highest accepted; the next test has 51 refused.
  const ParsedOptions l = parse({"--cwdevice=null", "--port", "7001", "--wpm=40", "--tone", "0", "--weighting=50",
                                 "--pttdelay=0", "--system=s", "--volume=0", "--nofork", "--verbosity=e", "--trace",
                                 "/tmp/t", "--no-realtime", "--listen", "::1", "--sound-device", "velkar_test"});
  ASSERT_EQ(-1, l.exitStatus) << l.output;
  EXPECT_EQ("null", l.options.device);
  EXPECT_EQ(40, l.options.settings.wpm);
  EXPECT_EQ(Verbosity::Errors, l.options.verbosity);
  EXPECT_EQ("/tmp/t", l.options.trace);
  EXPECT_FALSE(l.options.realtime);
  EXPECT_EQ("::1", l.options.listen);
  EXPECT_EQ("velkar_test", l.options.soundDevice);
  EXPECT_FALSE(l.options.rig);

  // "net:shack" splits at the colon into model and device, and the device gains port 4532 because
  // none was given.
  const ParsedOptions r = parse({"--rig", "net:shack", "--rig-ptt"});
  ASSERT_EQ(-1, r.exitStatus) << r.output;
  ASSERT_TRUE(r.options.rig);
  EXPECT_EQ("shack:4532", r.options.rig->device);
  EXPECT_TRUE(r.options.rigPtt);

  const ParsedOptions d = parse({});
  EXPECT_EQ("parport0", d.options.device);
  EXPECT_EQ(6789, d.options.port);
  EXPECT_EQ("127.0.0.1", d.options.listen);  // this machine only unless asked
  EXPECT_EQ(24, d.options.settings.wpm);
  EXPECT_EQ(800, d.options.settings.toneHz);
  EXPECT_FALSE(d.options.foreground);
}

TEST(KeyerOptions, BadValuesEndTheStartWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Several rows lie one step outside the range, such as 4001 for the tone or 51 for the
  // weighting. Others are refused only in combination: "-f stdout" without -n, though "-f stderr"
  // passes with it above, and --rig-ptt without --rig.
  const Case cases[] = {
      {{"-s", "3"}, "invalid speed \"3\""},
      {{"-s", "100"}, "invalid speed"},
      {{"-s", "20x"}, "invalid speed"},
      {{"-p", "80"}, "invalid port"},
      {{"-T", "4001"}, "invalid tone"},
      {{"-w", "51"}, "invalid weighting"},
      {{"-t", "51"}, "invalid PTT delay"},
      {{"-v", "-1"}, "invalid volume"},
      {{"-x", "q"}, "invalid sound system"},
      {{"--sound-device="}, "--sound-device needs a device name"},
      {{"-y", "z"}, "invalid verbosity"},
      {{"-f", "syslog"}, "invalid debug output"},
      {{"-f", "stdout"}, "needs -n"},
      {{"--listen", "everywhere"}, "--listen wants"},
      {{"-s"}, "needs a value"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-q"}, "unknown option '-q'"},
      {{"extra"}, "unexpected argument"},
      {{"--rig", "ic7300"}, "--rig wants MODEL:DEVICE"},
      {{"--rig-ptt"}, "give --rig too"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const ParsedOptions p = parse(c.args);
    EXPECT_EQ(1, p.exitStatus);
    // The text need only occur somewhere in the output, so usage hints around it don't matter.
    EXPECT_NE(std::string::npos, p.output.find(c.says)) << p.output;
  }
  // Help and version also end the start, but with status 0 rather than 1.
  EXPECT_EQ(0, parse({"-h"}).exitStatus);
  EXPECT_NE(std::string::npos, parse({"--help"}).output.find("--cwdevice"));
  EXPECT_EQ(0, parse({"-V"}).exitStatus);
  // rfind from position 0 can match only at the very beginning, so a result of 0 means the output
  // starts with the program name.
  EXPECT_EQ(0u, parse({"--version"}).output.rfind("velkar-keyer ", 0));
}

TEST(KeyerDevices, NamesAndPaths) {
  struct Case {
    const char* name;
    bool ok;
    DeviceKind kind;
    const char* path;
  };
  // A bare name gets "/dev/" in front and a full path is kept. The by-id path is serial though its
  // last part doesn't begin with "tty".
  const Case cases[] = {
      {"null", true, DeviceKind::Null, ""},
      {"ttyUSB0", true, DeviceKind::Serial, "/dev/ttyUSB0"},
      {"ttyS0", true, DeviceKind::Serial, "/dev/ttyS0"},
      {"/dev/ttyUSB0", true, DeviceKind::Serial, "/dev/ttyUSB0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", true, DeviceKind::Serial,
       "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
      {"parport0", true, DeviceKind::Parallel, "/dev/parport0"},
      {"/dev/parport1", true, DeviceKind::Parallel, "/dev/parport1"},
      {"lp0", false, DeviceKind::Null, ""},
      {"../etc/passwd", false, DeviceKind::Null, ""},
      {"/dev/../etc/passwd", false, DeviceKind::Null, ""},
      {"/tmp/ttyS0", false, DeviceKind::Null, ""},
      {"", false, DeviceKind::Null, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that a message from an earlier refused name can't satisfy the
    // check below.
    std::string problem;
    const auto d = resolveDevice(c.name, problem);
    // ASSERT guards the later reads through d, which need a value. Refused rows stop at the
    // continue, so their kind and path are placeholders.
    ASSERT_EQ(c.ok, d.has_value());
    if (!d) {
      EXPECT_FALSE(problem.empty());
      continue;
    }
    EXPECT_EQ(c.kind, d->kind);
    EXPECT_EQ(c.path, d->path);
  }
}

}  // namespace
}  // namespace velkar::keyer
