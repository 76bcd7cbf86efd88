// The paddle keyer: a dit and a dah contact keyed as an iambic keyer (mode A or B, with
// dot and dash memory) or as a straight key, on the keying engine at the station's
// speed and weight, so paddle elements are timed as exactly as typed ones. Contacts are
// read from a port's status register; the Pacer's probe samples them during every wait.
//
//   idle --contact closed--> element (key down, hold, key up, element gap)
//                               |  at its end: the remembered opposite element, else
//                               |  both held: the opposite, else one held: that one
//                               v
//                            silence: > 2 units ends the character (echoed), 5 units
//                            a word, the station's word space (element gap + 7 units)
//                            ends the session; a contact closed in it keys at once
#pragma once
#include <functional>
#include <string>

#include "morse/keying_engine.h"
#include "platform/ports/paddle_input.h"

namespace velkar::morse {

/// A contact seen through its bounce: a change is taken at once, so a press keys without
/// delay, and then nothing more for kBounce, so the chatter of a press or a release makes
/// no second edge.
class ContactFilter {
 public:
  static constexpr platform::Nanos kBounce = std::chrono::milliseconds(5);
  void update(bool raw, platform::Nanos now);
  bool closed() const { return closed_; }
  /// Closed and past its bounce time: a press rather than a spike.
  bool firm(platform::Nanos now) const { return closed_ && now >= frozenUntil_; }
  /// When the contact last changed.
  platform::Nanos since() const { return since_; }

 private:
  bool closed_ = false;
  platform::Nanos frozenUntil_{0};
  platform::Nanos since_{0};
};

/// What the keyer tells about what it sent, as it is completed.
struct PaddleEcho {
  std::function<void(const std::string& pattern)> character;  // "." and "-", first element first
  std::function<void()> wordSpace;
};

class PaddleKeyer {
 public:
  /// Keys with `keying` as it is at each element; reads the contacts at `statusAddress`.
  PaddleKeyer(platform::Hardware& hw, const KeyingSetup& keying, platform::PaddleSetup paddle, int statusAddress,
              PaddleEcho echo = {});

  /// Reads the contacts once (what the Pacer's probe calls) and keeps the memories.
  void sample();
  /// A contact is closed and the keyer may key: run() would send.
  bool touched() const;
  /// A session: keys from the contacts until they have been idle for a word space, or
  /// stop() ends it. With `afterBreakIn` (sending was just cut off) the key is held up for
  /// an element gap first, so the paddle's first element is never run into the last one.
  void run(bool afterBreakIn = false);
  /// Every way out that releases the key line stops the keyer too: the session ends at
  /// its next step, and a contact still closed keys again only after both are open.
  void stop();

 private:
  enum class Element { None, Dit, Dah };
  Element nextElement(Element last) const;
  void send(KeyingEngine& engine, Element e);
  void straightSession(KeyingEngine& engine);
  /// One step of silence within a session, with the echo; false when the session is over.
  bool silence(KeyingEngine& engine);
  double unitSeconds() const;
  platform::Nanos units(double n) const;

  platform::Hardware& hw_;
  const KeyingSetup& keying_;
  platform::PaddleSetup paddle_;
  int statusAddress_;
  PaddleEcho echo_;
  ContactFilter dit_, dah_;
  Element current_ = Element::None;  // the element being keyed, for the memories
  bool ditMemory_ = false, dahMemory_ = false;
  bool ditOpenSeen_ = false, dahOpenSeen_ = false;  // the opposite contact was open during it
  bool armed_ = true;
  bool stopped_ = false;
  std::string pattern_;  // elements of the character in progress
  bool wordShown_ = true;
  platform::Nanos keyUpAt_{0};
};

}  // namespace velkar::morse
