// velkar: the command line, the real platform (terminal, clock, ports, sidetone), the
// station's run, and the report of a fault. On every way out the terminal is restored,
// every key line that was written is released and the sidetone is stopped.
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/config_file.h"
#include "core/fault.h"
#include "core/station.h"
#include "core/station_dir.h"
#include "core/station_lock.h"
#include "core/text.h"
#include "core/text_file.h"
#include "platform/audio/audio_input.h"
#include "platform/build_info.h"
#include "platform/hardware.h"
#include "platform/ports/paddle_input.h"
#include "platform/ports/rig.h"
#include "platform/system/stderr_capture.h"
#include "platform/terminal/console.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminal_console.h"
#include "screen/sound_notice.h"
#include "station/menu_loop.h"

namespace {

using namespace velkar;

// Printed as it stands by --help. The options are parsed from kOptions and the callback in
// parseOptions, not from this text, so a new or changed option has to be edited in all three
// places.
constexpr const char* kUsage = R"(usage: velkar [options] [AUTO]
       velkar --init [DIR]

A Morse-code (CW) operating station. Runs in the station directory (the current one, or
DIR with --dir), which must hold cw.dat and log.dat; velkar --init makes them. The
terminal must be at least 80 x 25.

options:
  --dir DIR             run in the station directory DIR
  --init [DIR]          make a new station in DIR (default: the current directory) from
                        the installed templates, never overwriting a file, and exit
  --port BASE=DEVICE    bind a port base (3BC, 378 or 278) to a device instead of the
                        simulated port: /dev/parportN (ppdev), a serial device
                        (/dev/ttyUSB0) or serial:/dev/ttyUSB0[:dtr|rts][:cts|dsr|dcd]
  --sidetone KIND       audio[:DEVICE] (the default when a sound device exists),
                        pcspeaker, wav:FILE (record the sidetone), none
  --list-audio          list the sound devices (inputs and outputs), with a running
                        sound server's sinks and sources by name, and exit
  --trace FILE          append every port write, tone and beep with its time to FILE
  --rx-replay FILE      the simulated received key line follows the waveform in FILE
                        ("<0|1> <milliseconds>" per line)
  --rx SOURCE           what CW Receive decodes: key (the port's key line, the
                        default), audio[:DEVICE] (the rig's audio from a sound card),
                        wav:FILE (a recording, played at its own pace)
  --rx-pitch HZ|auto    the tone to decode from audio (default: the Frequency
                        setting); auto finds the strongest between 300 and 1200 Hz
  --paddle SPEC          key from an iambic paddle in keyboard mode, read on the
                        station port: pp[:dit=PIN,dah=PIN] (status pins 10, 11, 12,
                        13, 15; default dit=13,dah=12) or serial[:LINE,LINE] (dit
                        first: dsr, cts, dcd, ri; default dsr,cts); further fields:
                        swap, mode=a|b|straight (default b)
  --paddle-replay FILE  the simulated paddle follows the waveform in FILE
                        ("<dit 0|1> <dah 0|1> <milliseconds>" per line)
  --rig MODEL:DEVICE[:BAUD]
                        the transceiver over CAT through Hamlib: its frequency and mode
                        in keyboard mode, its band in Log QSO (velkar --list-rigs gives
                        the models)
  --rig net[:HOST[:PORT]]
                        the transceiver through a running rigctld, shared with other
                        programs (default localhost:4532)
  --rig-ptt             key PTT by CAT: up before a message, down a word gap after it
  --list-rigs           list the rig models Hamlib knows and exit
  --no-realtime         never ask for real-time scheduling while sending
  -h, --help            this text
  --version             the version, the backends built in and the licence

AUTO                    repeat CQ calls (F2, F3) every 30 seconds until a key is pressed

FILE arguments are taken from where velkar is started, also with --dir.
)";

// What the command line asked for, filled by parseOptions and only read afterwards. Devices are
// not opened while parsing; the strings are kept until main or one of the open functions uses
// them.
struct Options {
  // Base and device in the order given. A base named twice stays here twice, and main binds both
  // in turn.
  std::vector<std::pair<int, std::string>> ports;
  std::string sidetone;  // "" = the default
  std::string trace;
  std::string rxReplay;
  std::optional<platform::PaddleSetup> paddle;
  std::string paddleReplay;
  std::string rx = "key";
  double rxPitch = 0;  // [Hz] 0 = the Frequency setting
  bool rxPitchAuto = false;
  std::string dir;  // "" = the current directory
  bool init = false;
  bool listAudio = false;
  bool listRigs = false;
  std::optional<platform::RigAddress> rig;
  // The --rig value as typed, kept beside the parsed address so that openRig can name the rig in
  // its message the way the operator wrote it.
  std::string rigText;
  bool rigPtt = false;
  bool realtime = true;
  std::string commandTail;
};

[[noreturn]] void usageError(const std::string& message) { std::exit(core::usageError("velkar", message)); }

// Accepts the usual spellings of a hexadecimal base: 0x378h becomes 0X378H, then 0X378, then 378,
// which equals the text of base 0x378. Only the bases in kPortBases are found; any other text,
// also an empty one, gives -1.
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

// The last field says whether the option takes a value. A name added here without a branch in the
// parseOptions callback would be accepted and then silently do nothing, because the callback ends
// by returning an empty string, which means no error.
const std::vector<core::OptionDef> kOptions = {
    {"help", 'h', false},    {"version", 0, false},      {"list-audio", 0, false}, {"no-realtime", 0, false},
    {"init", 0, false},      {"dir", 0, true},           {"port", 0, true},        {"sidetone", 0, true},
    {"trace", 0, true},      {"rx-replay", 0, true},     {"rx", 0, true},          {"rx-pitch", 0, true},
    {"paddle", 0, true},     {"paddle-replay", 0, true}, {"rig", 0, true},         {"rig-ptt", 0, false},
    {"list-rigs", 0, false},
};

Options parseOptions(int argc, char** argv) {
  Options o;
  bool help = false, version = false;
  std::vector<std::string> operands;
  // The callback stores one option at a time and returns an empty string to accept it or the
  // message to refuse it. Checks that involve two options wait until after this call, since the
  // options may come in any order.
  const std::string error = core::parseCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), kOptions,
      [&](const core::OptionDef& def, const std::string& v) -> std::string {
        const std::string name = def.name;
        if (name == "help") help = true;
        else if (name == "version") version = true;
        else if (name == "list-audio") o.listAudio = true;
        else if (name == "no-realtime") o.realtime = false;
        else if (name == "list-rigs") o.listRigs = true;
        else if (name == "rig-ptt") o.rigPtt = true;
        else if (name == "rig") {
          std::string error;
          o.rig = platform::parseRigAddress(v, error);
          o.rigText = v;
          if (!o.rig) return error;
        } else if (name == "init") o.init = true;
        else if (name == "dir" && v.empty()) return "--dir needs a value";
        else if (name == "dir") o.dir = v;
        else if (name == "trace") o.trace = v;
        else if (name == "rx-replay") o.rxReplay = v;
        else if (name == "paddle-replay") o.paddleReplay = v;
        else if (name == "paddle") {
          // Parsed into a local first, so that o.paddle is set only by a value that was accepted.
          platform::PaddleSetup setup;
          const std::string refused = platform::parsePaddleOption(v, setup);
          if (!refused.empty()) return refused;
          o.paddle = setup;
        } else if (name == "rx") {
          o.rx = v;
          // A recording needs a file name, so wav: alone (4 characters) is refused, while audio:
          // with nothing after it passes and later means the same as audio.
          const bool known =
              v == "key" || v == "audio" || v.rfind("audio:", 0) == 0 || (v.rfind("wav:", 0) == 0 && v.size() > 4);
          if (!known) return "unknown receive source " + v + " (key, audio[:DEVICE], wav:FILE)";
        } else if (name == "rx-pitch") {
          char* end = nullptr;
          o.rxPitchAuto = v == "auto";
          o.rxPitch = o.rxPitchAuto ? 0 : std::strtod(v.c_str(), &end);
          // end is set only when strtod ran, so the auto case must be ruled out before *end is
          // read. 700 passes; 700Hz is refused because end stops at the H. The range is written as
          // a negated test so that nan, for which both comparisons are false, is refused too.
          if (!o.rxPitchAuto && (v.empty() || *end != '\0' || !(o.rxPitch >= 100 && o.rxPitch <= 3000)))
            return "--rx-pitch wants a pitch from 100 to 3000 Hz, or auto: " + v;
        } else if (name == "port") {
          // The first = splits the value, so a device name may contain others: 378=/dev/parport0
          // has eq 3 and the device starts at 4. Without any =, base is -1 and the test below
          // stops before eq + 1 is used. An empty device, as in 378=, is refused.
          const auto eq = v.find('=');
          const int base = eq == std::string::npos ? -1 : parseBase(v.substr(0, eq));
          if (base < 0 || eq + 1 >= v.size()) return "--port wants BASE=DEVICE with BASE 3BC, 378 or 278: " + v;
          o.ports.emplace_back(base, v.substr(eq + 1));
        } else if (name == "sidetone") {
          o.sidetone = v;
          const bool known = v == "none" || v == "pcspeaker" || v == "audio" || v.rfind("audio:", 0) == 0 ||
                             (v.rfind("wav:", 0) == 0 && v.size() > 4);
          if (!known) return "unknown sidetone " + v + " (audio[:DEVICE], pcspeaker, wav:FILE, none)";
        }
        return "";
      },
      operands);
  // Errors and bad combinations are reported before --help and --version are looked at, so either
  // of these beside a wrong option still ends in the usage error.
  if (!error.empty()) usageError(error);
  if (o.rx != "key" && !o.rxReplay.empty())
    usageError("--rx-replay and --rx " + o.rx + " are two receive sources: give one");
  // A replayed paddle with no --paddle is the default one.
  if (!o.paddleReplay.empty() && !o.paddle) platform::parsePaddleOption("pp", o.paddle.emplace());
  // An accepted pitch is at least 100, so a value above 0 means that --rx-pitch was given with a
  // number.
  if (o.rx == "key" && (o.rxPitch > 0 || o.rxPitchAuto)) usageError("--rx-pitch is for --rx audio or --rx wav:FILE");
  if (o.rigPtt && !o.rig) usageError("--rig-ptt keys PTT through the rig: give --rig too");
  if (help) {
    std::cout << kUsage;
    std::exit(0);
  }
  if (version) {
    std::cout << platform::versionText("velkar", platform::backendsLine() + "\ntemplates: " + core::dataDir() + "\n");
    std::exit(0);
  }
  // With --init the one operand is a directory, not part of the command tail, and it ends up in
  // o.dir just as --dir would put it there. Returning here leaves commandTail empty.
  if (o.init) {
    if (operands.size() > 1) usageError("--init takes one directory");
    if (!o.dir.empty() && !operands.empty()) usageError("give the directory to --init or to --dir, not both");
    if (!operands.empty()) o.dir = operands[0];
    return o;
  }
  // The words are joined by single spaces, so auto x becomes AUTO X. Leading spaces can still come
  // from a quoted word such as " auto" and are cut off; a tail of nothing but spaces becomes
  // empty.
  std::string tail;
  for (const std::string& word : operands) tail += (tail.empty() ? "" : " ") + word;
  const auto first = tail.find_first_not_of(' ');
  tail = first == std::string::npos ? "" : tail.substr(first);
  o.commandTail = core::upperCase(tail);
  return o;
}

// How the operator starts this velkar again from where they are: "velkar" when that is
// the one the shell finds, else the path it was started by (build/velkar in a clone).
std::string startCommand(const char* argv0) {
  const std::string self = argv0 ? argv0 : "velkar";
  // A name without a slash was looked up by the shell, so the plain command works again.
  if (self.find('/') == std::string::npos) return "velkar";
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  struct stat me {};
  // This follows the link to the running program. Device and inode together identify the file, so
  // a match is found below even when PATH reaches it through a symlink or another spelling of the
  // directory.
  if (::stat("/proc/self/exe", &me) != 0) return self;
  // Walks PATH as the shell does and stops at the first velkar its owner may execute. An empty
  // entry means the current directory: /a::/b tries /a/velkar, ./velkar and /b/velkar. The test is
  // <=, not <, so that an empty entry after a final colon is tried too; at then passes the size
  // and the loop ends.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string candidate = (end > at ? dirs.substr(at, end - at) : ".") + "/velkar";
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && (st.st_mode & S_IXUSR))
      return st.st_dev == me.st_dev && st.st_ino == me.st_ino ? "velkar" : self;  // another velkar comes first
    at = end + 1;
  }
  return self;
}

// velkar --init: the station files from the templates; 0 when made, 1 when not.
int initStation(const Options& o, const char* argv0) {
  const core::InitResult r = core::initStation(o.dir.empty() ? "." : o.dir, core::templateDirs(), startCommand(argv0));
  (r.made ? std::cout : std::cerr) << "velkar: " << r.message << "\n";
  return r.made ? 0 : 1;
}

// A PC speaker or sound device that cannot be opened costs only the sidetone: the reason goes to
// stderr and a SilentSidetone takes its place, so the station still runs. A wav sidetone is
// returned as made, without this fallback.
std::unique_ptr<platform::Sidetone> openSidetone(const Options& o, const platform::Clock& clock) {
  std::string error;
  if (o.sidetone == "none") return std::make_unique<platform::SilentSidetone>();
  if (o.sidetone.rfind("wav:", 0) == 0) return platform::makeWavSidetone(clock, o.sidetone.substr(4));
  if (o.sidetone == "pcspeaker") {
    if (auto s = platform::makePcSpeakerSidetone(error)) return s;
    std::cerr << "velkar: " << platform::noSidetoneText(error) << "\n";
    return std::make_unique<platform::SilentSidetone>();
  }
  // No --sidetone, audio and audio: all arrive here with an empty device name; audio:hw gives hw,
  // the text after the six characters of the prefix.
  const std::string device = o.sidetone.rfind("audio:", 0) == 0 ? o.sidetone.substr(6) : "";
  if (auto s = platform::makeAudioSidetone(device, o.realtime, error)) return s;
  std::cerr << "velkar: " << platform::noSidetoneText(error) << "\n";
  return std::make_unique<platform::SilentSidetone>();
}

/// The rig named with --rig, opened and polled; nullptr (and the reason on stderr) when it
/// cannot be opened: the station then runs without it.
std::unique_ptr<platform::Rig> openRig(const Options& o) {
  if (!o.rig) return nullptr;
  std::string error;
  auto backend = platform::makeHamlibRig(*o.rig, o.rigPtt, error);
  if (backend) {
    auto rig = std::make_unique<platform::Rig>(std::move(backend));
    // Waits at most five seconds, so an absent rig delays the start but cannot block it. An empty
    // text means the rig is open; otherwise the Rig is destroyed at the end of this block and the
    // text goes into the message below.
    error = rig->waitOpen(std::chrono::seconds(5));
    if (error.empty()) return rig;
  }
  std::cerr << "velkar: no rig at " << o.rigText << " (" << error << "); running without it\n";
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  // Making a station and the two lists end here, before a port, a sound device or the station lock
  // is touched, so they also work while another velkar is running.
  if (options.init) return initStation(options, argv[0]);
  if (options.listAudio) {
    std::cout << platform::listAudioDevices();
    return 0;
  }
  if (options.listRigs) {
    std::string error;
    const std::string models = platform::listRigModels(error);
    (models.empty() ? std::cerr : std::cout) << (models.empty() ? "velkar: " + error + "\n" : models);
    return models.empty() ? 1 : 0;
  }

  // Declared outside the try because the station uses them until main returns. Locals are
  // destroyed in reverse order, so the clock outlives the replays and the sidetone that were given
  // it, and all of these outlive the console and hardware made further down.
  platform::RealClock clock;
  platform::PortBus ports;
  std::unique_ptr<platform::FileTrace> trace;
  std::unique_ptr<platform::WaveformReplay> replay;
  std::unique_ptr<platform::PaddleReplay> paddleReplay;
  std::unique_ptr<platform::Sidetone> sidetone;
  std::unique_ptr<core::StationLock> lock;
  std::unique_ptr<platform::AudioInput> rxAudio;
  std::unique_ptr<platform::Rig> rig;
  try {
    for (const auto& [base, device] : options.ports) {
      ports.bind(base, platform::openPortDevice(device));
    }
    if (!options.trace.empty()) trace = std::make_unique<platform::FileTrace>(options.trace);
    if (!options.rxReplay.empty()) {
      replay = std::make_unique<platform::WaveformReplay>(clock, options.rxReplay);
    }
    // parseOptions has filled options.paddle with the default whenever a replay is given, so it
    // can be dereferenced below. Each simulated port gets a copy of the setup but refers to the
    // paddleReplay variable here, which must therefore stay in place as long as the ports are
    // read.
    if (!options.paddleReplay.empty()) {
      paddleReplay =
          std::make_unique<platform::PaddleReplay>(clock, platform::loadPaddleWaveform(options.paddleReplay));
      for (int base : platform::kPortBases)
        if (auto* sim = ports.simulated(base))
          sim->statusLines = [&paddleReplay, setup = *options.paddle] {
            return platform::statusWith(platform::SimulatedPort::kIdleStatus, setup, paddleReplay->contacts());
          };
    }
    sidetone = openSidetone(options, clock);
    rig = openRig(options);
    if (options.rx.rfind("wav:", 0) == 0) rxAudio = platform::openWavInput(options.rx.substr(4));
    if (options.rx.rfind("audio", 0) == 0) {
      std::string error;
      // audio has 5 characters and audio: has 6, so only a longer value names a device. Unlike a
      // missing sidetone or rig, a missing receive input ends the start, since the operator asked
      // for that source by name.
      rxAudio = platform::openAudioCapture(options.rx.size() > 6 ? options.rx.substr(6) : "", options.realtime, error);
      if (!rxAudio) throw std::runtime_error("no sound input for --rx " + options.rx + " (" + error + ")");
    }
    // After the files named on the command line are open, so that they stay relative to
    // where velkar was started.
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0)
      throw std::runtime_error("cannot work in " + options.dir + ": " + std::strerror(errno));
    // One station at a time in a directory (where there is a station at all).
    if (core::fileExists(core::kConfigFile))
      lock = std::make_unique<core::StationLock>(".", core::StationLock::Kind::Exclusive, "velkar");
  } catch (const std::exception& e) {
    // Some ports may already be bound when a later step throws, and the Hardware object that
    // releases them on the normal way out does not exist yet.
    ports.releaseAll();
    std::cerr << "velkar: " << e.what() << "\n";
    return 1;
  }

  // Before the terminal is opened, so that curses leaves the stop signal to the station.
  platform::installSignalHandlers(ports, trace ? trace->fd() : -1);
  if (options.rigPtt) platform::Rig::armCrashDrop(rig.get());
  // Wake-ups at the deadline asked for, not up to 50 us later (the default slack).
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  std::unique_ptr<platform::TerminalFrontend> terminal;
  try {
    // Opened before stderr is captured, so that a failure here can still be printed directly.
    terminal = platform::TerminalFrontend::open();
  } catch (const std::exception& e) {
    std::cerr << "velkar: " << e.what() << "\n";
    return 1;
  }

  // From here on nothing may write over the screen: the sound libraries' lines go to the
  // trace, and a condensed account of them to stderr on the way out.
  auto stderrCapture = std::make_unique<platform::StderrCapture>();

  // The order of these objects is fixed by their use: the pacer's callbacks refer to console, and
  // the hardware is handed the pacer. While the pacer waits, it serves events and redraws through
  // these callbacks, so the screen stays alive during sending.
  platform::Console console(*terminal, clock);
  platform::Pacer pacer(
      clock, [&console] { console.serviceEvents(); }, [&console] { console.render(); });
  pacer.setInputWait([&terminal, &clock](platform::Nanos until) { terminal->waitInput(clock, until); });
  platform::Hardware hw(clock, ports, *sidetone, pacer, options.commandTail, trace.get());
  hw.setRealtimeAllowed(options.realtime);
  hw.setPaddle(options.paddle);
  // The pointer is null when no --rig was given or openRig could not open it. The Rig stays owned
  // by main.
  hw.attachRig(rig.get(), options.rigPtt);
  // At most one of the two sources is set, because parseOptions refuses --rx-replay together with
  // another --rx. With neither, the key line of the port itself is what is left to decode.
  hw.setReceiveInput({replay.get(), rxAudio.get(), options.rxPitch, options.rxPitchAuto});
  // On a stop the lines are released first, so that a stopped process cannot leave the transmitter
  // keyed, and the terminal is given back before the process halts. When stopProcess returns,
  // control falls through to the same resume that a call with false runs alone.
  console.onStop([&hw, &terminal](bool stop) {
    if (stop) {
      hw.releaseAll();
      terminal->suspend();
      platform::stopProcess();
    }
    terminal->resume();
  });
  core::Station st{core::ProgramState{}, console, hw};
  screen::SoundNotices soundNotices(st, stderrCapture.get(), trace.get());
  console.afterEvents([&soundNotices] { soundNotices.poll(); });

  // Both are only collected in the handlers below; the report is printed once the terminal is
  // back, as text written earlier would be lost in the screen.
  int status = 0;
  std::string report;
  try {
    // Handlers are tried from top to bottom, so the one for std::exception has to stay last, or it
    // would take the more specific types derived from it and their status and text would be lost.
    station::runStation(st);
  } catch (const core::Fault& f) {
    report = f.what();
    // Only a missing configuration file gets the hint about --init; another missing file is
    // reported plainly. With --dir base the hint reads: no station in base; 'velkar --init base'
    // makes one.
    if (f.fault() == core::kFileNotFound && f.file() == core::kConfigFile) {
      const std::string where = options.dir.empty() ? "" : " " + options.dir;
      report += "\nvelkar: no station in " + (options.dir.empty() ? std::string("this directory") : options.dir) +
                "; '" + startCommand(argv[0]) + " --init" + where + "' makes one";
    }
    status = 1;
  } catch (const platform::OperatorLeft& left) {
    report = left.what();  // as QUIT: nothing saved, status 0
  } catch (const platform::Shutdown&) {
    // A stop by signal follows the shell's convention of 128 plus its number, so SIGTERM (15)
    // gives 143, and adds no report. Without a signal the terminal itself has gone, which gives 1.
    const int sig = platform::gStopSignal.load();
    status = sig != 0 ? 128 + sig : 1;
    if (sig == 0) report = "the terminal went away";
  } catch (const std::exception& e) {
    report = e.what();  // a device that stopped answering names itself
    status = 1;
  }
  // Every handler above falls through to here, so the same steps run for a normal end and for a
  // fault. The key lines come first, as nothing should stay keyed while the rest is undone; stderr
  // and the terminal must both be back before the lines below are printed.
  hw.releaseAll();
  stderrCapture->release();
  terminal->restore();
  const std::vector<std::string> said = stderrCapture->summary(5);
  if (!said.empty()) {
    std::cerr << "velkar: the sound system said, while the station ran:\n";
    for (const std::string& line : said) std::cerr << "  " << line << "\n";
  }
  // Printed after the sound system's lines, so that the reason for the end is the last thing the
  // operator sees.
  if (!report.empty()) std::cerr << "velkar: " << report << "\n";
  return status;
}
