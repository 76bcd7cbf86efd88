// Command-line parsing for velkar-keyer.
#include "keyer/options.h"

#include <arpa/inet.h>
#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/build_info.h"

namespace velkar::keyer {

namespace {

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
  -v, --volume N          0-100, 0 silent (default 70)
  -n, --nofork            stay in the foreground, messages on stdout
  -i                      more messages (repeat for more)
  -y, --verbosity L       n none, e errors, w warnings (default), i information, d details
  -f, --debugfile FILE    messages to FILE (stdout and stderr in the foreground only)
  -P, --priority N        nice value, -20..20 (default 0)
  -I, --libcwflags N      accepted for compatibility, no effect
      --trace FILE        append every port write and tone with its time to FILE
      --no-realtime       never ask for real-time scheduling while keying
  -h, --help              this text
  -V, --version           the version
)";

bool toInt(std::string_view text, int& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && err == std::errc() && end == text.data() + text.size();
}

/// The option getopt_long just refused, as it was written.
std::string offending(char** argv) {
  if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
  return argv[optind - 1];
}

}  // namespace

ParsedOptions parseKeyerOptions(int argc, char** argv) {
  ParsedOptions parsed;
  KeyerOptions& o = parsed.options;
  auto fail = [&](const std::string& message) {
    parsed.exitStatus = 1;
    parsed.output = "velkar-keyer: " + message + "\n(try velkar-keyer --help)\n";
    return parsed;
  };
  enum { kTrace = 1000, kNoRealtime, kListen };
  static const option longOptions[] = {
      {"cwdevice", required_argument, nullptr, 'd'},   {"port", required_argument, nullptr, 'p'},
      {"wpm", required_argument, nullptr, 's'},        {"tone", required_argument, nullptr, 'T'},
      {"weighting", required_argument, nullptr, 'w'},  {"pttdelay", required_argument, nullptr, 't'},
      {"system", required_argument, nullptr, 'x'},     {"volume", required_argument, nullptr, 'v'},
      {"nofork", no_argument, nullptr, 'n'},           {"verbosity", required_argument, nullptr, 'y'},
      {"debugfile", required_argument, nullptr, 'f'},  {"priority", required_argument, nullptr, 'P'},
      {"libcwflags", required_argument, nullptr, 'I'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},          {"trace", required_argument, nullptr, kTrace},
      {"no-realtime", no_argument, nullptr, kNoRealtime}, {"listen", required_argument, nullptr, kListen},
      {nullptr, 0, nullptr, 0}};
  int increases = 0;
  optind = 0;  // a fresh scan, also on a second call
  opterr = 0;  // the messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv, ":d:p:s:T:w:t:x:v:niy:f:P:I:hV", longOptions, nullptr);
    if (c == -1) break;
    const std::string value = optarg ? optarg : "";
    // A number in lo..hi, or the start ends with a message naming the option.
    auto number = [&](const char* what, int lo, int hi, int& out) {
      int n = 0;
      if (!toInt(value, n) || n < lo || n > hi) {
        parsed.exitStatus = 1;
        parsed.output = "velkar-keyer: invalid " + std::string(what) + " \"" + value + "\" (" + std::to_string(lo) +
                        ".." + std::to_string(hi) + ")\n";
        return false;
      }
      out = n;
      return true;
    };
    switch (c) {
      case 'd': o.device = value; break;
      case 'p': if (!number("port", 1024, 65535, o.port)) return parsed; break;
      case 's': if (!number("speed", 4, 99, o.settings.wpm)) return parsed; break;
      case 'T': if (!number("tone", 0, 4000, o.settings.toneHz)) return parsed; break;
      case 'w': if (!number("weighting", -50, 50, o.settings.weighting)) return parsed; break;
      case 't': if (!number("PTT delay", 0, 50, o.settings.pttDelayMs)) return parsed; break;
      case 'v': if (!number("volume", 0, 100, o.settings.volume)) return parsed; break;
      case 'P': if (!number("priority", -20, 20, o.priority)) return parsed; break;
      case 'I': {
        int ignored = 0;
        if (!toInt(value, ignored)) return fail("invalid libcw flags \"" + value + "\"");
        break;
      }
      case 'x':
        if (value.size() != 1 || std::string_view("capons").find(value[0]) == std::string_view::npos)
          return fail("invalid sound system \"" + value + "\" (c, a, p, o, n or s)");
        o.settings.soundSystem = value[0];
        break;
      case 'n': o.foreground = true; break;
      case 'i': ++increases; break;
      case 'y': {
        const std::string_view levels = "newid";
        if (value.size() != 1 || levels.find(value[0]) == std::string_view::npos)
          return fail("invalid verbosity \"" + value + "\" (n, e, w, i or d)");
        o.verbosity = static_cast<Verbosity>(levels.find(value[0]));
        break;
      }
      case 'f':
        if (value.empty() || value == "syslog") return fail("invalid debug output \"" + value + "\"");
        o.debugFile = value;
        break;
      case kTrace:
        if (value.empty()) return fail("--trace needs a file");
        o.trace = value;
        break;
      case kNoRealtime: o.realtime = false; break;
      case kListen: {
        unsigned char address[16];
        if (inet_pton(AF_INET, value.c_str(), address) != 1 && inet_pton(AF_INET6, value.c_str(), address) != 1)
          return fail("--listen wants an IPv4 or IPv6 address: \"" + value + "\"");
        o.listen = value;
        break;
      }
      case 'h':
        parsed.exitStatus = 0;
        parsed.output = kUsage;
        return parsed;
      case 'V':
        parsed.exitStatus = 0;
        parsed.output = platform::versionText("velkar-keyer");
        return parsed;
      case ':': return fail("option " + offending(argv) + " needs a value");
      default: return fail("unknown option " + offending(argv));
    }
  }
  if (optind < argc) return fail(std::string("unexpected argument \"") + argv[optind] + "\"");
  if ((o.debugFile == "stdout" || o.debugFile == "stderr") && !o.foreground)
    return fail("debug output to " + o.debugFile + " needs -n (a detached daemon has no terminal)");
  o.verbosity = static_cast<Verbosity>(std::min(static_cast<int>(Verbosity::Details),
                                                static_cast<int>(o.verbosity) + increases));
  return parsed;
}

}  // namespace velkar::keyer
