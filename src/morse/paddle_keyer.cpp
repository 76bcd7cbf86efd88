// The paddle keyer's contacts, memories and sessions.
#include "morse/paddle_keyer.h"

namespace velkar::morse {

namespace {
// Silence and the straight key are watched in steps this long [iterations]: half a
// millisecond at the Pacer's rate, so a closure keys within that and a step still leaves
// time for the event check before the Pacer's final approach.
constexpr double kStep = 3;
constexpr double kCharacterUnits = 2;  // silence that ends a character
constexpr double kWordUnits = 5;       // silence that ends a word
constexpr double kWordSpaceUnits = 7;  // after the element gap: the station's own word space
}  // namespace

void ContactFilter::update(bool raw, platform::Nanos now) {
  if (now < frozenUntil_ || raw == closed_) return;
  closed_ = raw;
  since_ = now;
  frozenUntil_ = now + kBounce;
}

PaddleKeyer::PaddleKeyer(platform::Hardware& hw, const KeyingSetup& keying, platform::PaddleSetup paddle,
                         int statusAddress, PaddleEcho echo)
    : hw_(hw), keying_(keying), paddle_(std::move(paddle)), statusAddress_(statusAddress), echo_(std::move(echo)) {}

void PaddleKeyer::sample() {
  const platform::Nanos now = hw_.clock().now();
  const auto raw = platform::contactsIn(static_cast<std::uint8_t>(hw_.portRead(statusAddress_)), paddle_);
  dit_.update(raw.dit, now);
  dah_.update(raw.dah, now);
  if (!armed_ && !dit_.closed() && !dah_.closed()) armed_ = true;
  // The memory of the opposite paddle while an element is keyed. In mode A it takes a
  // press made during the element (a dit tapped during a dah); in mode B a paddle held
  // counts too, so releasing a squeeze during an element still adds the opposite one.
  auto watch = [&](const ContactFilter& c, bool& openSeen, bool& memory) {
    if (!c.closed()) openSeen = true;
    if (c.firm(now) && (paddle_.mode == platform::PaddleMode::IambicB || openSeen)) memory = true;
  };
  if (current_ == Element::Dah) watch(dit_, ditOpenSeen_, ditMemory_);
  if (current_ == Element::Dit) watch(dah_, dahOpenSeen_, dahMemory_);
}

bool PaddleKeyer::touched() const { return armed_ && (dit_.closed() || dah_.closed()); }

void PaddleKeyer::stop() {
  stopped_ = true;
  armed_ = false;
  ditMemory_ = dahMemory_ = false;
}

double PaddleKeyer::unitSeconds() const { return keying_.timing.unitCount / hw_.pacer().rate(); }

platform::Nanos PaddleKeyer::units(double n) const {
  return platform::Nanos(static_cast<long long>(n * unitSeconds() * 1e9));
}

PaddleKeyer::Element PaddleKeyer::nextElement(Element last) const {
  if (!armed_) return Element::None;
  const bool dit = dit_.closed(), dah = dah_.closed();
  switch (last) {
    case Element::None:
      // Squeezed from rest: the paddle that closed first leads.
      if (dit && dah) return dit_.since() <= dah_.since() ? Element::Dit : Element::Dah;
      return dit ? Element::Dit : dah ? Element::Dah : Element::None;
    case Element::Dit:
      if (dahMemory_ || (dit && dah)) return Element::Dah;
      return dit ? Element::Dit : dah ? Element::Dah : Element::None;
    case Element::Dah:
      if (ditMemory_ || (dit && dah)) return Element::Dit;
      return dah ? Element::Dah : dit ? Element::Dit : Element::None;
  }
  return Element::None;
}

void PaddleKeyer::send(KeyingEngine& engine, Element e) {
  current_ = e;
  if (e == Element::Dit) {
    ditMemory_ = false;
    dahOpenSeen_ = !dah_.closed();
  } else {
    dahMemory_ = false;
    ditOpenSeen_ = !dit_.closed();
  }
  engine.element(e == Element::Dit ? keying_.timing.ditOnCount : keying_.timing.dahOnCount);
  sample();  // the last stretch before the gap's end is not probed
  current_ = Element::None;
  keyUpAt_ = hw_.clock().now() -
             platform::Nanos(static_cast<long long>(keying_.timing.elementGapCount / hw_.pacer().rate() * 1e9));
  pattern_ += e == Element::Dit ? '.' : '-';
  wordShown_ = false;
}

bool PaddleKeyer::silence(KeyingEngine& engine) {
  const platform::Nanos quiet = hw_.clock().now() - keyUpAt_;
  if (!pattern_.empty() && quiet > units(kCharacterUnits)) {
    const std::string done = std::move(pattern_);
    pattern_.clear();
    if (echo_.character) echo_.character(done);
  }
  if (!wordShown_ && pattern_.empty() && quiet >= units(kWordUnits)) {
    wordShown_ = true;
    if (echo_.wordSpace) echo_.wordSpace();
  }
  const double gapUnits = keying_.timing.unitCount > 0 ? keying_.timing.elementGapCount / keying_.timing.unitCount : 1;
  if (quiet >= units(gapUnits + kWordSpaceUnits)) return false;
  engine.wait(kStep);
  sample();
  return true;
}

void PaddleKeyer::straightSession(KeyingEngine& engine) {
  bool down = false;
  platform::Nanos downAt{0}, toneAt{0};
  for (;;) {
    const platform::Nanos now = hw_.clock().now();
    const bool closed = !stopped_ && armed_ && (dit_.closed() || dah_.closed());
    if (closed && !down) {
      if (keying_.sidetone) hw_.tone(keying_.sidetoneHz, 50);
      engine.keyDown();
      down = true;
      downAt = toneAt = now;
      wordShown_ = false;
    } else if (!closed && down) {
      engine.keyUp();
      if (keying_.sidetone) hw_.tone(keying_.sidetoneHz, 0);
      down = false;
      keyUpAt_ = now;
      pattern_ += now - downAt > units(kCharacterUnits) ? '-' : '.';
    } else if (down && keying_.sidetone && now - toneAt >= std::chrono::seconds(1)) {
      hw_.tone(keying_.sidetoneHz, 50);  // a tone is asked for at most 50 ticks: renewed while held
      toneAt = now;
    }
    if (stopped_) return;
    if (down) {
      engine.wait(kStep);
      sample();
    } else if (!silence(engine)) {
      return;
    }
  }
}

void PaddleKeyer::run(bool afterBreakIn) {
  // The session ends a word space after the last element: PTT by CAT drops then.
  platform::PttByCatHold ptt(hw_, 0);
  RealtimeHold realtime(hw_);
  platform::ProbeScope probe(hw_.pacer(), [this] { sample(); });
  KeyingEngine engine(hw_, keying_);
  stopped_ = false;
  pattern_.clear();
  wordShown_ = true;
  hw_.pacer().restart();
  // The element of the touch that broke in is remembered over the gap, as a tap of it
  // may be over before the gap is.
  Element touch = Element::None;
  if (afterBreakIn) {
    touch = nextElement(Element::None);
    engine.wait(keying_.timing.elementGapCount);
    sample();
  }
  keyUpAt_ = hw_.clock().now();
  if (paddle_.mode == platform::PaddleMode::Straight) {
    straightSession(engine);
  } else {
    Element last = Element::None;
    while (!stopped_) {
      const Element next = touch != Element::None ? touch : nextElement(last);
      touch = Element::None;
      if (next != Element::None) {
        send(engine, next);
        last = next;
        continue;
      }
      last = Element::None;
      if (!silence(engine)) break;
    }
  }
  if (stopped_) pattern_.clear();  // the window was cleared: what was cut off is not shown
  current_ = Element::None;
  ditMemory_ = dahMemory_ = false;
  hw_.pacer().flush();
}

}  // namespace velkar::morse
