// The keying engine: elements, gaps and characters on one key line, paced on the Pacer's
// timeline, with the sidetone following the key. It knows nothing of what is being sent
// or why: the station's sender and the network keyer both drive it. Lengths are Pacer
// iterations, whole numbers held in single precision.
#pragma once
#include <string_view>

#include "platform/hardware.h"

namespace velkar::morse {

/// The element lengths of one speed and weight.
struct ElementTiming {
  float unitCount = 0;        // [iterations] one unit of the speed
  float ditOnCount = 0;       // [iterations] key down for a dit
  float elementGapCount = 0;  // [iterations] key up after an element
  float dahOnCount = 0;       // [iterations] key down for a dah
};

/// The counts for `wpm` (below 1 timed as 5) and a weight factor, when `iterationsPerSecond`
/// iterations make one second of sending. A dit and its gap always take two units, a dah
/// and its gap four: weighting moves time from the gap into the element.
ElementTiming elementTiming(int wpm, double weightFactor, double iterationsPerSecond);

/// The register that keys the transmitter and the bytes that put the key down and up.
struct KeyLine {
  int address = 0x378;
  int downValue = 1;
  int upValue = 0;
};

/// Everything one character is keyed with.
struct KeyingSetup {
  ElementTiming timing;
  KeyLine line;
  bool sidetone = false;
  int sidetoneHz = 800;  // [Hz]
};

class KeyingEngine {
 public:
  /// Keys with `setup` as it is at each step: the setup may change between characters.
  KeyingEngine(platform::Hardware& hw, const KeyingSetup& setup) : hw_(hw), setup_(setup) {}

  /// Keys every symbol of `pattern` ("." a dit, anything else a dah), then the character gap.
  void keyPattern(std::string_view pattern);
  /// The elements of `pattern` alone, each with its element gap.
  void keyElements(std::string_view pattern);
  /// Tone on, key down, hold `onCount`, key up, tone off, the element gap. The key line is
  /// up when the element is over, even if something released it earlier.
  void element(float onCount);
  /// Waits floor(iterations) on the timeline (none below 1).
  void wait(double iterations);
  /// 3 units of silence.
  void characterGap();
  /// The 4 units a blank adds to the character gap before it.
  void wordGap();
  /// The key line alone, without the sidetone (tuning).
  void keyDown();
  void keyUp();
  /// What it keys with.
  const KeyingSetup& setup() const { return setup_; }
  /// Whether this engine last put the key down (other lines may be rewritten around it).
  bool keyIsDown() const { return down_; }

 private:
  /// A gap: waits up to the final approach of its end, which the next key-down spins out.
  void gap(double iterations);

  platform::Hardware& hw_;
  const KeyingSetup& setup_;
  bool down_ = false;
};

/// Real-time scheduling for the outermost run of keying on the real clock: the Pacer
/// spins the last stretch before each deadline only while it holds. Undone on every way out.
class RealtimeHold {
 public:
  explicit RealtimeHold(platform::Hardware& hw);
  ~RealtimeHold();
  RealtimeHold(const RealtimeHold&) = delete;
  RealtimeHold& operator=(const RealtimeHold&) = delete;

 private:
  platform::Pacer& pacer_;
  bool held_ = false;
};

}  // namespace velkar::morse
