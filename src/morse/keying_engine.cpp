// The keying engine and the real-time hold.
#include "morse/keying_engine.h"

#include <cmath>

namespace velkar::morse {

ElementTiming elementTiming(int wpm, double weightFactor, double iterationsPerSecond) {
  // A speed below 1 can only come from damaged settings; timed as the slowest speed rather
  // than dividing by zero, which would hold the key down for ever on the first element.
  if (wpm < 1) wpm = 5;
  // Units per second (speed / 1.2) is rounded to single precision before the division,
  // and the products are single precision too.
  const float unitsPerSecond = static_cast<float>(wpm / 1.2);
  ElementTiming t;
  t.unitCount = std::floor(static_cast<float>(iterationsPerSecond) / unitsPerSecond);
  t.ditOnCount = std::floor(t.unitCount * static_cast<float>(weightFactor));
  t.elementGapCount = 2 * t.unitCount - t.ditOnCount;
  t.dahOnCount = 2 * t.unitCount + t.ditOnCount;
  return t;
}

void KeyingEngine::keyPattern(std::string_view pattern) {
  keyElements(pattern);
  characterGap();
}

void KeyingEngine::keyElements(std::string_view pattern) {
  for (char symbol : pattern) element(symbol == '.' ? setup_.timing.ditOnCount : setup_.timing.dahOnCount);
}

void KeyingEngine::element(float onCount) {
  // Tone on just before the key closes (in the gap's final approach, so the sound call
  // does not delay the key) and off just after it opens.
  if (setup_.sidetone) hw_.tone(setup_.sidetoneHz, 50);
  keyDown();
  wait(onCount);
  keyUp();
  if (setup_.sidetone) hw_.tone(setup_.sidetoneHz, 0);
  gap(setup_.timing.elementGapCount);
}

void KeyingEngine::wait(double iterations) { hw_.pacer().delay(iterations); }

// A gap ends at the next key-down: whatever comes between (the sender's next character,
// the tone) runs in its final approach, and keyDown() spins out the rest.
void KeyingEngine::gap(double iterations) { hw_.pacer().delayOpen(iterations); }

void KeyingEngine::characterGap() { gap(3 * setup_.timing.unitCount); }

void KeyingEngine::wordGap() { gap(4 * setup_.timing.unitCount); }

void KeyingEngine::keyDown() {
  hw_.pacer().settle();
  hw_.portWrite(setup_.line.address, setup_.line.downValue);
  down_ = true;
}

void KeyingEngine::keyUp() {
  hw_.portWrite(setup_.line.address, setup_.line.upValue);
  down_ = false;
}

RealtimeHold::RealtimeHold(platform::Hardware& hw) : pacer_(hw.pacer()) {
  if (!hw.realtimeAllowed() || pacer_.spinning()) return;  // not allowed, or already held further up
  if (!platform::enterRealtime()) return;
  pacer_.setSpinning(true);
  held_ = true;
}

RealtimeHold::~RealtimeHold() {
  if (!held_) return;
  pacer_.settle();  // the last gap is over before the run is
  pacer_.setSpinning(false);
  platform::leaveRealtime();
}

}  // namespace velkar::morse
