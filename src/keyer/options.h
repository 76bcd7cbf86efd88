// The keying daemon's command line: the options of the cwdaemon-protocol daemons it
// stands in for, so units and scripts that start one start this one, plus its own.
// Every value is checked before anything starts; a bad one ends the start with status 1.
#pragma once
#include <optional>
#include <string>

#include "platform/ports/rig.h"

namespace velkar::keyer {

/// What ESC 0 returns to: the start-up values.
struct KeyerSettings {
  int wpm = 24;            // [WPM] 4-99
  int toneHz = 800;        // [Hz] 0-4000, 0 silent
  int weighting = 0;       // -50..50: the weight factor is 1 + weighting / 100
  int pttDelayMs = 0;      // [ms] 0-50
  char soundSystem = 'c';  // c PC speaker; o, a, p, s sound card; n none
  int volume = 70;         // [%] 0-100, 0 silent
};

enum class Verbosity { None, Errors, Warnings, Information, Details };

struct KeyerOptions {
  std::string device = "parport0";
  int port = 6789;  // UDP
  std::string listen = "127.0.0.1";
  bool foreground = false;
  Verbosity verbosity = Verbosity::Warnings;
  std::string debugFile;  // "" = stdout in the foreground, nothing detached
  int priority = 0;       // nice value, -20..20
  std::string trace;
  std::string soundDevice;  // "" = the default output, for the sound-card systems
  bool realtime = true;
  std::optional<platform::RigAddress> rig;  // --rig
  std::string rigText;
  bool rigPtt = false;  // PTT requests go to the rig by CAT
  KeyerSettings settings;
};

struct ParsedOptions {
  KeyerOptions options;
  /// -1: run; otherwise end at once with this status after printing `output` (help,
  /// version: stdout; errors: stderr).
  int exitStatus = -1;
  std::string output;
};

/// Reads the command line (may be called more than once).
ParsedOptions parseKeyerOptions(int argc, char** argv);

}  // namespace velkar::keyer
