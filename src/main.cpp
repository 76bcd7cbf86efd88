// velkar: the command line, the real platform (terminal, clock, ports, sidetone), the
// station's run, and the report of a fault. On every way out the terminal is restored,
// every key line that was written is released and the sidetone is stopped.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/fault.h"
#include "core/station.h"
#include "core/text.h"
#include "platform/build_info.h"
#include "platform/console.h"
#include "platform/hardware.h"
#include "platform/terminal_console.h"
#include "station/menu_loop.h"

namespace {

using namespace velkar;

constexpr const char* kUsage = R"(usage: velkar [options] [AUTO]

A Morse-code (CW) operating station. Runs in the current directory, which must hold
cw.dat and log.dat (see README.md); the terminal must be at least 80 x 25.

options:
  --port BASE=DEVICE    bind a port base (3BC, 378 or 278) to a device instead of the
                        simulated port: /dev/parportN (ppdev) or
                        serial:/dev/ttyUSB0[:dtr|rts][:cts|dsr|dcd]
  --sidetone KIND       audio[:DEVICE] (the default when a sound device exists),
                        pcspeaker, wav:FILE (record the sidetone), none
  --list-audio          list the sound devices and exit
  --trace FILE          append every port write, tone and beep with its time to FILE
  --rx-replay FILE      the simulated received key line follows the waveform in FILE
                        ("<0|1> <milliseconds>" per line)
  --no-realtime         never ask for real-time scheduling while sending
  --help                this text
  --version             the version

AUTO                    repeat CQ calls (F2, F3) every 30 seconds until a key is pressed
)";

struct Options {
  std::vector<std::pair<int, std::string>> ports;
  std::string sidetone;  // "" = the default
  std::string trace;
  std::string rxReplay;
  bool listAudio = false;
  bool realtime = true;
  std::string commandTail;
};

[[noreturn]] void usageError(const std::string& message) {
  std::cerr << "velkar: " << message << "\n(try velkar --help)\n";
  std::exit(2);
}

int parseBase(const std::string& text) {
  std::string t = core::upperCase(text);
  if (!t.empty() && t.back() == 'H') t.pop_back();
  if (t.rfind("0X", 0) == 0) t = t.substr(2);
  for (int base : platform::kPortBases) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X", base);
    if (t == buf) return base;
  }
  return -1;
}

std::string valueOf(int& i, int argc, char** argv, const std::string& option) {
  const std::string arg = argv[i];
  const auto eq = arg.find('=');
  if (eq != std::string::npos && arg.compare(0, eq, option) == 0) return arg.substr(eq + 1);
  if (i + 1 >= argc) usageError(option + " needs a value");
  return argv[++i];
}

Options parseOptions(int argc, char** argv) {
  Options o;
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto is = [&](const char* name) { return arg == name || arg.rfind(std::string(name) + "=", 0) == 0; };
    if (arg == "--help") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--version") {
      std::cout << platform::versionText("velkar", true);
      std::exit(0);
    } else if (arg == "--list-audio") {
      o.listAudio = true;
    } else if (arg == "--no-realtime") {
      o.realtime = false;
    } else if (is("--port")) {
      const std::string v = valueOf(i, argc, argv, "--port");
      const auto eq = v.find('=');
      const int base = eq == std::string::npos ? -1 : parseBase(v.substr(0, eq));
      if (base < 0 || eq + 1 >= v.size()) usageError("--port wants BASE=DEVICE with BASE 3BC, 378 or 278: " + v);
      o.ports.emplace_back(base, v.substr(eq + 1));
    } else if (is("--sidetone")) {
      o.sidetone = valueOf(i, argc, argv, "--sidetone");
      const bool known = o.sidetone == "none" || o.sidetone == "pcspeaker" || o.sidetone.rfind("audio", 0) == 0 ||
                         (o.sidetone.rfind("wav:", 0) == 0 && o.sidetone.size() > 4);
      if (!known) usageError("unknown sidetone " + o.sidetone + " (audio[:DEVICE], pcspeaker, wav:FILE, none)");
    } else if (is("--trace")) {
      o.trace = valueOf(i, argc, argv, "--trace");
    } else if (is("--rx-replay")) {
      o.rxReplay = valueOf(i, argc, argv, "--rx-replay");
    } else if (arg.rfind("--", 0) == 0) {
      usageError("unknown option " + arg);
    } else {
      if (!tail.empty()) tail += ' ';
      tail += arg;
    }
  }
  const auto first = tail.find_first_not_of(' ');
  tail = first == std::string::npos ? "" : tail.substr(first);
  o.commandTail = core::upperCase(tail);
  return o;
}

extern "C" void onStopSignal(int sig) { platform::gStopSignal.store(sig); }

void installSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a wait is interrupted and the flag is seen at once
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<platform::Sidetone> openSidetone(const Options& o, const platform::Clock& clock) {
  std::string error;
  if (o.sidetone == "none") return std::make_unique<platform::SilentSidetone>();
  if (o.sidetone.rfind("wav:", 0) == 0) return platform::makeWavSidetone(clock, o.sidetone.substr(4));
  if (o.sidetone == "pcspeaker") {
    if (auto s = platform::makePcSpeakerSidetone(error)) return s;
    std::cerr << "velkar: no PC speaker (" << error << "); running without sidetone\n";
    return std::make_unique<platform::SilentSidetone>();
  }
  const std::string device = o.sidetone.rfind("audio:", 0) == 0 ? o.sidetone.substr(6) : "";
  if (auto s = platform::makeAudioSidetone(device, error)) return s;
  std::cerr << "velkar: no sound device (" << error << "); running without sidetone\n";
  return std::make_unique<platform::SilentSidetone>();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.listAudio) {
    std::cout << platform::listAudioDevices();
    return 0;
  }

  platform::RealClock clock;
  platform::PortBus ports;
  std::unique_ptr<platform::FileTrace> trace;
  std::unique_ptr<platform::WaveformReplay> replay;
  std::unique_ptr<platform::Sidetone> sidetone;
  try {
    for (const auto& [base, device] : options.ports) {
      ports.bind(base, device.rfind("serial:", 0) == 0 ? platform::openSerialPort(device)
                                                        : platform::openPpdevPort(device));
    }
    if (!options.trace.empty()) trace = std::make_unique<platform::FileTrace>(options.trace);
    if (!options.rxReplay.empty()) {
      replay = std::make_unique<platform::WaveformReplay>(clock, platform::loadWaveform(options.rxReplay));
      for (int base : platform::kPortBases)
        if (auto* sim = ports.simulated(base)) sim->rxLine = [&replay] { return replay->level(); };
    }
    sidetone = openSidetone(options, clock);
  } catch (const std::exception& e) {
    ports.releaseAll();
    std::cerr << "velkar: " << e.what() << "\n";
    return 1;
  }

  installSignalHandlers();
  // Wake-ups at the deadline asked for, not up to 50 us later (the default slack).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::unique_ptr<platform::TerminalFrontend> terminal;
  try {
    terminal = platform::TerminalFrontend::open();
  } catch (const std::exception& e) {
    std::cerr << "velkar: " << e.what() << "\n";
    return 1;
  }

  platform::Console console(*terminal, clock);
  platform::Pacer pacer(clock, [&console] { console.serviceEvents(); }, [&console] { console.render(); });
  platform::Hardware hw(clock, ports, *sidetone, pacer, options.commandTail, trace.get());
  hw.setRealtimeAllowed(options.realtime);
  core::Station st{core::ProgramState{}, console, hw};

  int status = 0;
  std::string report;
  try {
    station::runStation(st);
  } catch (const core::Fault& f) {
    report = f.what();
    status = 1;
  } catch (const platform::Shutdown&) {
    const int sig = platform::gStopSignal.load();
    status = sig != 0 ? 128 + sig : 1;
    if (sig == 0) report = "the terminal went away";
  } catch (const std::exception& e) {
    report = e.what();  // a device that stopped answering names itself
    status = 1;
  }
  hw.releaseAll();
  terminal->restore();
  if (!report.empty()) std::cerr << "velkar: " << report << "\n";
  return status;
}
