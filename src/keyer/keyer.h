// The keying daemon: requests from the link change the settings and lines at once, text
// joins a queue that the keying engine works through (type-ahead across datagrams), and
// an abort releases the key line from inside any wait, mid-element or mid-tune.
//
//   Idle --text--> Keying --queue empty--> Idle      (PTT after the delay, dropped at the end)
//   Keying --ESC 4--> key up, queue emptied, pending answer "break" --> Idle
//   any --ESC 5 or a stop signal--> key up, run() returns
//   any --Ctrl+Z (SIGTSTP)--> key up, PTT off, stopped until continued
#pragma once
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keyer/link.h"
#include "keyer/options.h"
#include "keyer/protocol.h"
#include "keyer/wiring.h"
#include "morse/keying_engine.h"
#include "platform/hardware.h"

namespace velkar::keyer {

/// Messages of the daemon at a verbosity, to a file (or nowhere).
class Messages {
 public:
  Messages(std::FILE* out, Verbosity threshold) : out_(out), threshold_(threshold) {}
  void say(Verbosity level, const std::string& text);

 private:
  std::FILE* out_;
  Verbosity threshold_;
};

/// Opens a device's backend (bound to kKeyerBase); throws std::runtime_error.
using DeviceOpener = std::function<std::unique_ptr<platform::PortBackend>(const CwDevice&)>;
/// Switches the sidetone to a sound system (c o a p n s).
using SoundSelector = std::function<void(char system)>;

class Keyer {
 public:
  Keyer(platform::Hardware& hw, Link& link, Messages& messages, DeviceOpener openDevice, SoundSelector selectSound,
        const KeyerSettings& startup, const CwDevice& device);

  /// Serves requests until ESC 5 or a stop signal; the key line is up and PTT off when
  /// it returns.
  void run();
  /// The event check while keying (the Pacer calls it): takes in every waiting datagram.
  void serviceLink();
  /// The settings now.
  const KeyerSettings& settings() const { return settings_; }

 private:
  struct Item {
    enum class Kind { Character, Answer, Tune } kind;
    char character = 0;
    int seconds = 0;
    std::string answer;
    Peer peer;
    unsigned datagram = 0;  // which text it came in
  };
  struct Aborted {};  // unwinds keying from inside a wait

  void handle(const Request& r, const Peer& from);
  void queueText(const Request& r, const Peer& from);
  void abort();
  void keyQueue();
  void keyCharacter(char c);
  void tune(int seconds);
  void pttBeforeKeying();
  void applyLines();
  void refreshSetup();
  void changeDevice(const std::string& name);
  void answer(const Peer& to, const std::string& text);
  bool stopRequested() const;
  void suspendIfAsked();

  platform::Hardware& hw_;
  Link& link_;
  Messages& messages_;
  DeviceOpener openDevice_;
  SoundSelector selectSound_;
  const KeyerSettings startup_;
  KeyerSettings settings_;
  CwDevice device_;
  Lines lines_;
  bool manualPtt_ = false;
  bool autoPtt_ = false;
  bool wordMode_ = false;
  bool keying_ = false;
  bool exit_ = false;
  unsigned datagrams_ = 0;
  unsigned current_ = 0;  // the datagram being keyed
  std::deque<Item> queue_;
  std::optional<Item> pendingAnswer_;  // an ESC h waiting for the next text
  morse::KeyingSetup setup_;
  morse::KeyingEngine engine_{hw_, setup_};
};

}  // namespace velkar::keyer
