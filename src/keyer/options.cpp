// Command-line parsing for velkar-keyer, on the programs' shared getopt_long reader.
#include "keyer/options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "core/command_line.h"
#include "platform/build_info.h"

namespace velkar::keyer {

namespace {

// Turns argv into one ParsedOptions. core::parseCommandLine matches the arguments against kSpecs
// and passes each option to a lambda, which either stores a checked value in KeyerOptions or
// returns a message. Rules that join two options are tested after the whole line has been read, so
// the order in which options are given does not matter to them. A message that survives to the end
// becomes exit status 1 with a hint to try --help; help and version end with status 0 and their
// text in `output`.
constexpr const char* kUsage = R"(usage: velkar-keyer [options]

A Morse keying daemon: loggers send it text over UDP (the cwdaemon protocol) and it
keys the transmitter with velkar's keying.

  -d, --cwdevice DEVICE   ttyS0, ttyUSB0, /dev/ttyUSB0 (DTR keys, RTS is PTT),
                          parport0, /dev/parport0 (pin 17 keys, pin 16 PTT), or null
                          (default parport0)
  -p, --port N            UDP port, 1024-65535 (default 6789)
      --listen ADDR       the address to listen on (default 127.0.0.1: this machine only)
  -s, --wpm N             speed [WPM], 4-99 (default 24)
  -T, --tone HZ           sidetone pitch, 0-4000, 0 silent (default 800)
  -w, --weighting N       -50..50 (default 0)
  -t, --pttdelay MS       PTT on this long before the first element, 0-50 (default 0: no PTT)
  -x, --system S          sidetone: c PC speaker (default), a, p, o, s sound card, n none
      --sound-device NAME the sound card for a, p, o and s: a device as velkar
                          --list-audio shows it, or a sound server's sink name
                          (default: the default output)
  -v, --volume N          0-100, 0 silent (default 70)
  -n, --nofork            stay in the foreground, messages on stdout
  -i                      more messages (repeat for more)
  -y, --verbosity L       n none, e errors, w warnings (default), i information, d details
  -f, --debugfile FILE    messages to FILE (stdout and stderr in the foreground only)
  -P, --priority N        nice value, -20..20 (default 0)
  -I, --libcwflags N      accepted for compatibility, no effect
      --trace FILE        append every port write and tone with its time to FILE
      --rig RIG           the transceiver through Hamlib for PTT by CAT: MODEL:DEVICE[:BAUD]
                          or net[:HOST[:PORT]] for a running rigctld (default localhost:4532)
      --rig-ptt           PTT requests (-t, ESC a, ESC d) go to the rig by CAT, and PTT is
                          raised for every text even without a PTT delay
      --no-realtime       never ask for real-time scheduling while keying
  -h, --help              this text
  -V, --version           the version
)";

// std::from_chars reads a minus sign but no plus, so one leading plus is removed first. The number
// must fill the whole text: "+12" gives 12, while "12x", " 12", an empty text and a value too
// large for int all give false.
bool toInt(std::string_view text, int& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && err == std::errc() && end == text.data() + text.size();
}

// A short name of 0 marks an option with a long form only; the lambda tells those apart by name,
// after its switch. A new long-only option needs a row here and a branch there, because a name no
// branch knows is accepted and does nothing.
const std::vector<core::OptionDef> kSpecs = {
    {"cwdevice", 'd', true},   {"port", 'p', true},
    {"wpm", 's', true},        {"tone", 'T', true},
    {"weighting", 'w', true},  {"pttdelay", 't', true},
    {"system", 'x', true},     {"volume", 'v', true},
    {"nofork", 'n', false},    {"verbosity", 'y', true},
    {"debugfile", 'f', true},  {"priority", 'P', true},
    {"libcwflags", 'I', true}, {"help", 'h', false},
    {"version", 'V', false},   {"trace", 0, true},
    {"no-realtime", 0, false}, {"rig", 0, true},
    {"rig-ptt", 0, false},     {"sound-device", 0, true},
    {"listen", 0, true},       {"increase-verbosity", 'i', false},
};

}  // namespace

ParsedOptions parseKeyerOptions(int argc, char** argv) {
  ParsedOptions parsed;
  KeyerOptions& o = parsed.options;
  int increases = 0;
  bool done = false;  // help or version: nothing else matters
  auto onOption = [&](const core::OptionDef& def, const std::string& value) -> std::string {
    // Once help or version has filled `output`, later options must not replace it or report
    // problems.
    if (done) return "";
    // A number in lo..hi, or the start ends with a message naming the value.
    auto number = [&](const char* what, int lo, int hi, int& out) -> std::string {
      int n = 0;
      // The value goes into a scratch variable, so `out` keeps its former value when the check
      // fails. For example, -s 100 leaves wpm at 24 and yields: invalid speed "100" (4..99).
      if (toInt(value, n) && n >= lo && n <= hi) {
        out = n;
        return "";
      }
      return "invalid " + std::string(what) + " \"" + value + "\" (" + std::to_string(lo) + ".." + std::to_string(hi) +
             ")";
    };
    const std::string name = def.name;
    switch (def.shortName) {
      case 'd': o.device = value; return "";
      case 'p': return number("port", 1024, 65535, o.port);
      case 's': return number("speed", 4, 99, o.settings.wpm);
      case 'T': return number("tone", 0, 4000, o.settings.toneHz);
      case 'w': return number("weighting", -50, 50, o.settings.weighting);
      case 't': return number("PTT delay", 0, 50, o.settings.pttDelayMs);
      case 'v': return number("volume", 0, 100, o.settings.volume);
      case 'P': return number("priority", -20, 20, o.priority);
      case 'I': {
        int ignored = 0;
        // The value has no effect, but it must still be a whole number.
        return toInt(value, ignored) ? "" : "invalid libcw flags \"" + value + "\"";
      }
      case 'x':
        // The length is tested as well as the letter, so "ca" is refused instead of being read as
        // c.
        if (value.size() != 1 || std::string_view("capons").find(value[0]) == std::string_view::npos)
          return "invalid sound system \"" + value + "\" (c, a, p, o, n or s)";
        o.settings.soundSystem = value[0];
        return "";
      case 'n': o.foreground = true; return "";
      case 'i': ++increases; return "";
      case 'y': {
        const std::string_view levels = "newid";
        if (value.size() != 1 || levels.find(value[0]) == std::string_view::npos)
          return "invalid verbosity \"" + value + "\" (n, e, w, i or d)";
        // The position in "newid" is the enum value: n is 0 (None), w is 2 (Warnings), d is 4
        // (Details). The string and Verbosity must therefore keep the same order.
        o.verbosity = static_cast<Verbosity>(levels.find(value[0]));
        return "";
      }
      case 'f':
        if (value.empty() || value == "syslog") return "invalid debug output \"" + value + "\"";
        o.debugFile = value;
        return "";
      case 'h':
        parsed.exitStatus = 0;
        parsed.output = kUsage;
        done = true;
        return "";
      case 'V':
        parsed.exitStatus = 0;
        parsed.output = platform::versionText("velkar-keyer");
        done = true;
        return "";
      default: break;
    }
    if (name == "sound-device") {
      if (value.empty()) return "--sound-device needs a device name";
      o.soundDevice = value;
    } else if (name == "trace") {
      if (value.empty()) return "--trace needs a file";
      o.trace = value;
    } else if (name == "no-realtime") {
      o.realtime = false;
    } else if (name == "rig") {
      std::string problem;
      o.rig = platform::parseRigAddress(value, problem);
      o.rigText = value;
      if (!o.rig) return problem;
    } else if (name == "rig-ptt") {
      o.rigPtt = true;
    } else if (name == "listen") {
      // Sixteen bytes hold an IPv6 address, the larger of the two kinds. The converted bytes are
      // thrown away, since this is only a check and `listen` keeps the text. inet_pton does no
      // name lookup, so "localhost" is refused.
      unsigned char address[16];
      if (inet_pton(AF_INET, value.c_str(), address) != 1 && inet_pton(AF_INET6, value.c_str(), address) != 1)
        return "--listen wants an IPv4 or IPv6 address: \"" + value + "\"";
      o.listen = value;
    }
    return "";
  };
  // The program name in argv[0] is skipped, so argc must be at least 1.
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> operands;
  std::string error = core::parseCommandLine(args, kSpecs, onOption, operands);
  // This comes before any look at `error`, so a request for help succeeds even if something after
  // it on the line is wrong.
  if (done) return parsed;
  // Each check runs only while `error` is still empty, so the first problem found is the one
  // reported.
  if (error.empty() && !operands.empty()) error = "unexpected argument \"" + operands.front() + "\"";
  // Tested here and not in the lambda, because --rig may come after --rig-ptt; the same holds for
  // -n after -f in the next check.
  if (error.empty() && o.rigPtt && !o.rig) error = "--rig-ptt keys PTT through the rig: give --rig too";
  if (error.empty() && (o.debugFile == "stdout" || o.debugFile == "stderr") && !o.foreground)
    error = "debug output to " + o.debugFile + " needs -n (a detached daemon has no terminal)";
  if (!error.empty()) {
    // Refused at start with status 1, as the daemon it stands in for does.
    parsed.exitStatus = 1;
    parsed.output = "velkar-keyer: " + error + "\nTry 'velkar-keyer --help'.\n";
    return parsed;
  }
  // The -i count is added after parsing, so "-i -y e" and "-y e -i" both end at Warnings. The cap
  // keeps the sum inside the enum: the default 2 with three -i makes 5, which is taken as 4,
  // Details.
  o.verbosity =
      static_cast<Verbosity>(std::min(static_cast<int>(Verbosity::Details), static_cast<int>(o.verbosity) + increases));
  return parsed;
}

}  // namespace velkar::keyer
