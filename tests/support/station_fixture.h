// A Station on a virtual console, a virtual clock, simulated ports and a temporary
// station directory (the current directory while the fixture lives). Keys are typed
// like an operator would: session.type("CQ"); session.press("F2").
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/station.h"
#include "platform/hardware.h"
#include "platform/terminal/console.h"
#include "support/scripted_frontend.h"

namespace velkar::testing {

/// A sidetone that only counts what it was asked to do.
class CountingSidetone final : public platform::Sidetone {
 public:
  void tone(int hz, int ticks) override { tones.push_back({hz, ticks}); }
  void beep() override { ++beeps; }
  std::string trouble() override { return troubleText; }
  void retry() override { ++retries; }
  std::vector<std::pair<int, int>> tones;
  int beeps = 0;
  std::string troubleText;  // what trouble() answers
  int retries = 0;
};

/// A temporary directory made the current directory; removed afterwards.
/// A fresh directory made current for the test's lifetime. The installed templates are
/// out of reach meanwhile: VELKAR_DATADIR names an empty directory inside it.
class TempStationDir {
 public:
  TempStationDir();
  ~TempStationDir();
  TempStationDir(const TempStationDir&) = delete;
  TempStationDir& operator=(const TempStationDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
  std::optional<std::string> previousDataDir_;
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

/// What a program run through the shell did.
struct CommandRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out;  // standard output and standard error together
};
/// Runs `command` with /bin/sh, standard input from /dev/null.
CommandRun runCommand(const std::string& command);

/// The default cw.dat of a new station.
inline constexpr const char* kDefaultConfig =
    "888\r\n\"\"\r\n14\r\n0\r\n800\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"1\"\r\n6000\r\n";

class TestStation {
 public:
  /// A station with filled tables and the default settings, timing computed at
  /// delayCount 6000; files (cw.dat, log.dat) are written only when asked for.
  TestStation();
  ~TestStation();

  platform::VirtualClock clock;
  ScriptedFrontend frontend;
  platform::Console console{frontend, clock};
  platform::PortBus ports;
  CountingSidetone sidetone;
  platform::Pacer pacer;
  platform::MemoryTrace trace;
  platform::Hardware hw;
  core::Station st;
  TempStationDir dir;

  // --- The script. Keys are scheduled from `cursor`, which starts at the clock's time.
  /// Types characters, 10 ms apart.
  void type(const std::string& text);
  /// Presses a named key: "F1".."F12", "UP", "DOWN", "LEFT", "RIGHT", "HOME", "END",
  /// "PGUP", "PGDN", "ENTER", "BACK", "ESC", or one character.
  void press(const std::string& name);
  /// Moves the schedule on by `d` (the next key comes that much later).
  void pause(platform::Nanos d);
  /// Schedules the next keys from the clock's current time.
  void fromNow() { cursor = clock.now(); }
  platform::Nanos cursor;

  /// Runs `body`, ending quietly when the script runs out. Returns true when it returned
  /// by itself, false when the script ended.
  bool run(const std::function<void(core::Station&)>& body);

  // --- What the operator sees and what the hardware did.
  std::string row(int r) const { return console.screen().rowText(r); }
  /// The row with trailing blanks removed.
  std::string trimmedRow(int r) const;
  bool reverse(int r, int c) const { return console.screen().cellReverse(r, c); }
  /// Trace lines without their times ("out 378 01", "tone 800 50", "beep").
  std::vector<std::string> traceTexts() const;
  /// Port writes to the data register of `base` (key line), with times.
  std::vector<platform::TraceEvent> keyEdges(int base = 0x378) const;
};

/// The named key (see TestStation::press).
platform::Key namedKey(const std::string& name);

/// The writes to one port address in a trace, with their times.
std::vector<platform::TraceEvent> portWrites(const platform::MemoryTrace& trace, int address);

/// Decodes the key edges of a trace back to text, given the unit length in seconds.
/// Prosigns come back in backslash form ("\AR", "\KN"), words separated by one blank.
std::string decodeTrace(const std::vector<platform::TraceEvent>& edges, double unitSeconds);
/// Key-down and key-up durations in delay iterations (at 6000 per second), alternating,
/// starting with the first key-down.
std::vector<long> edgeIterations(const std::vector<platform::TraceEvent>& edges, double rate = 6000.0);

}  // namespace velkar::testing
