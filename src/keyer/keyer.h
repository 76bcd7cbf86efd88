// The keying daemon: requests from the link change the settings and lines at once, text
// joins a queue that the keying engine works through (type-ahead across datagrams), and
// an abort releases the key line from inside any wait, mid-element or mid-tune.
//
//   Idle --text--> Keying --queue empty--> Idle      (PTT after the delay, dropped at the end)
//   Keying --ESC 4--> key up, queue emptied, pending answer "break" --> Idle
//   any --ESC 5 or a stop signal--> key up, run() returns
//   any --Ctrl+Z (SIGTSTP)--> key up, PTT off, stopped until continued
// Keying deadlines come first: while keying, the socket is served only until the next
// edge is due and a few datagrams at a time, and nothing written on the keying path can
// block (messages go through an OutputQueue).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keyer/link.h"
#include "keyer/options.h"
#include "keyer/output_queue.h"
#include "keyer/protocol.h"
#include "keyer/wiring.h"
#include "morse/keying_engine.h"
#include "platform/hardware.h"

namespace velkar::keyer {

/// Messages of the daemon at a verbosity, into an output queue (or nowhere).
class Messages {
 public:
  Messages(OutputQueue* out, Verbosity threshold) : out_(out), threshold_(threshold) {}
  /// Never blocks: a message that does not fit in the queue is dropped and counted.
  void say(Verbosity level, const std::string& text);

 private:
  OutputQueue* out_;
  Verbosity threshold_;
};

/// Opens a device's backend (bound to kKeyerBase); throws std::runtime_error.
using DeviceOpener = std::function<std::unique_ptr<platform::PortBackend>(const CwDevice&)>;
/// Checks a device before it is opened, and may rewrite it to what it names (the
/// network's ESC 8: checkKeyingDevice); false with `problem` set refuses it.
using DeviceCheck = std::function<bool(CwDevice&, std::string& problem)>;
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
  /// Work done after the key is up and before the process stops (Ctrl+Z): bringing the
  /// outputs up to date.
  void setBeforeStop(std::function<void()> work) { beforeStop_ = std::move(work); }
  /// Work done while idle, before each wait for a datagram (the sidetone's trouble is
  /// looked at): while it returns true the wait ends after kIdleLook to do it again.
  void setIdleLook(std::function<bool()> look) { idleLook_ = std::move(look); }
  /// Replaces the check made before an ESC 8 opens a device (checkKeyingDevice).
  void setDeviceCheck(DeviceCheck check) { checkDevice_ = std::move(check); }

  /// At most this many characters, tunes and answers wait (over an hour of Morse at
  /// 20 WPM, 14 minutes at 99): text beyond it is dropped, with a warning.
  static constexpr std::size_t kMaxQueued = 8192;
  /// At most this many answers are owed; a text that would owe one more is dropped.
  static constexpr std::size_t kMaxAnswers = 32;
  /// While keying, at most this many datagrams are taken in per wake-up ...
  static constexpr int kDatagramsPerWake = 8;
  /// ... and none once the next edge is this close.
  static constexpr platform::Nanos kServeMargin{300'000};
  /// After a full batch the daemon sleeps this long: a flood then waits in the socket
  /// (which drops what it cannot hold), and keying that never sleeps is not throttled
  /// by the system's limit on real-time processor time (with the key down).
  static constexpr platform::Nanos kFloodPause{1'000'000};
  /// The longest continuous carrier tune requests make, however many there are; a tune
  /// that starts less than kCarrierRest after the last one ended continues its carrier.
  static constexpr double kMaxCarrierSeconds = 10;
  static constexpr platform::Nanos kCarrierRest{1'000'000'000};
  /// How often the idle look is done while it asks to be.
  static constexpr platform::Nanos kIdleLook{500'000'000};

 private:
  // 8 bytes for each queued character; what answers need is kept apart.
  struct Item {
    enum class Kind : std::uint8_t { Character, Answer, Tune } kind;
    char character = 0;
    std::uint8_t seconds = 0;
    std::uint32_t datagram = 0;  // which text it came in
  };
  struct Owed {
    std::string text;
    Peer peer;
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
  /// Answers every owed answer of the items `drop` picks with "break" and removes them.
  template <typename Pick>
  void dropItems(Pick drop);
  /// Takes in at most `limit` datagrams, stopping before `deadline`; how many came.
  int serve(int limit, platform::Nanos deadline);
  /// After a full batch: sleeps up to kFloodPause (never past `deadline`).
  void pauseAfterFlood(platform::Nanos deadline);
  bool stopRequested() const;
  void suspendIfAsked();

  platform::Hardware& hw_;
  Link& link_;
  Messages& messages_;
  DeviceOpener openDevice_;
  DeviceCheck checkDevice_;
  std::function<void()> beforeStop_;
  std::function<bool()> idleLook_;
  SoundSelector selectSound_;
  const KeyerSettings startup_;
  KeyerSettings settings_;
  CwDevice device_;
  Lines lines_;
  bool manualPtt_ = false;
  bool autoPtt_ = false;
  bool catPtt_ = false;  // what PTT by CAT was last asked to be
  bool wordMode_ = false;
  bool keying_ = false;
  bool exit_ = false;
  unsigned datagrams_ = 0;
  unsigned current_ = 0;  // the datagram being keyed
  std::deque<Item> queue_;
  std::deque<Owed> owed_;                            // one for each Answer item in queue_, in its order
  std::optional<Owed> pendingAnswer_;                // an ESC h waiting for the next text
  platform::Nanos carrierStart_{0}, carrierEnd_{0};  // the last tune's carrier
  morse::KeyingSetup setup_;
  morse::KeyingEngine engine_{hw_, setup_};
};

}  // namespace velkar::keyer
