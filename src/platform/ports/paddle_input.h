// The paddle's two contacts as the station reads them: two bits of a port's status
// register (offset 1). On the parallel port they are input pins closed to ground; a
// serial backend shows its modem inputs in the same register, an asserted input pulling
// its bit low, so one reading serves both. A recorded waveform can stand in for them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/clock.h"

namespace velkar::platform {

/// How the contacts key: iambic with dot and dash memory (B adds the opposite element
/// when both paddles are released during an element), or straight (a contact keys).
enum class PaddleMode { IambicA, IambicB, Straight };

/// One contact: the status-register bit it is read on and the bit's value while closed.
struct PaddleContact {
  std::uint8_t mask = 0;
  bool closedHigh = false;
  std::string name;  // "pin 13", "DSR"
};

/// What --paddle chose.
struct PaddleSetup {
  PaddleContact dit;
  PaddleContact dah;
  PaddleMode mode = PaddleMode::IambicB;
  /// "dit pin 13, dah pin 12, iambic B" for messages.
  std::string describe() const;
};

/// The two contacts at one moment (true = closed).
struct PaddleContacts {
  bool dit = false;
  bool dah = false;
  bool any() const { return dit || dah; }
};

/// Reads --paddle: "pp[:dit=PIN,dah=PIN]" (pins 10, 11, 12, 13, 15; default dit 13,
/// dah 12) or "serial[:LINE,LINE]" (dit first; lines dsr, cts, dcd, ri; default dsr,
/// cts; "dit=LINE,dah=LINE" also), with "swap" and "mode=a|b|straight" among the
/// fields. Returns "" or the reason it is refused.
std::string parsePaddleOption(const std::string& text, PaddleSetup& setup);

/// The contacts in a status reading.
PaddleContacts contactsIn(std::uint8_t status, const PaddleSetup& setup);
/// The status reading `idle` with the closed contacts of `contacts` applied (a simulated
/// port fed from a waveform).
std::uint8_t statusWith(std::uint8_t idle, const PaddleSetup& setup, PaddleContacts contacts);

/// A recorded paddle waveform: each step holds both contacts for a time.
struct PaddleStep {
  PaddleContacts contacts;
  double milliseconds;
};
/// Reads "<dit 0|1> <dah 0|1> <milliseconds>" lines ('#' starts a comment line); throws
/// std::runtime_error naming the line on a bad one.
std::vector<PaddleStep> loadPaddleWaveform(const std::string& path);

/// Replays a paddle waveform by the monotonic clock from the first reading; a reading
/// 100 ms or more after the previous one starts it afresh (keyboard mode entered again);
/// after the last step both contacts stay open.
class PaddleReplay {
 public:
  PaddleReplay(const Clock& clock, std::vector<PaddleStep> steps);
  PaddleContacts contacts();

 private:
  const Clock& clock_;
  std::vector<PaddleStep> steps_;
  std::vector<Nanos> ends_;  // end of each step, from the start
  Nanos start_{0};
  Nanos lastRead_{-1};
  size_t index_ = 0;
};

}  // namespace velkar::platform
