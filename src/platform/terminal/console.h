// The console: the screen model, the key queue, the F1 trap and line entry, over a
// front-end (the terminal, or a script in tests). serviceEvents() is the one event
// check; every wait loop, delay iteration and receive pass calls it.
#pragma once
#include <atomic>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/system/clock.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/screen.h"

namespace velkar::platform {

/// Thrown from an event check when the program must end now (a signal, the terminal
/// gone, or a test script that has run out). Platform objects release on unwinding.
class Shutdown : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Thrown when the operator leaves from a screen that cannot be shown (a terminal too
/// small for it): the program ends as QUIT ends it. what() says why it ended.
class OperatorLeft : public Shutdown {
 public:
  using Shutdown::Shutdown;
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  /// Appends keys that have arrived; never blocks.
  virtual void readKeys(Clock& clock, std::deque<Key>& out) = 0;
  /// Shows the screen; draws only what changed.
  virtual void render(const Screen& screen) = 0;
  /// The program waits for a key: block until input may be there or `deadline` passes.
  virtual void waitInput(Clock& clock, Nanos deadline) = 0;
  /// Gives the terminal back to the shell before the process stops.
  virtual void suspend() {}
  /// Takes the terminal again after a stop; the next render draws everything.
  virtual void resume() {}
};

/// Set by the signal handlers; checked at every event check.
extern std::atomic<int> gStopSignal;

class Console {
 public:
  Console(Frontend& frontend, Clock& clock);

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Clock& clock() { return clock_; }

  /// Reads pending input into the key queue; an F1 that arrives while the trap is on
  /// runs the trap handler instead of being queued. Throws Shutdown on a stop signal.
  void serviceEvents();
  /// One key from the queue (none when it is empty), after an event check.
  Key pollKey();
  /// Draws the screen through the front-end when it changed since the last render.
  void render();
  /// Waits for input for at most `maxWait`, rendering first.
  void idle(Nanos maxWait);
  /// Waits until a key arrives and returns it.
  Key waitKey();
  /// Waits (for time, not for a key) until the monotonic clock reaches `t`, servicing events.
  void waitUntil(Nanos t);

  /// What a stop (Ctrl+Z) does before and after the process is stopped: `stop(true)`
  /// releases the key lines, gives the terminal back and stops; `stop(false)` only follows
  /// a continue the program did not ask for. Either way the event check then redraws the
  /// screen, abandons a text being sent as F1 does, and counts the resumption.
  void onStop(std::function<void(bool stop)> stop) { stopHandler_ = std::move(stop); }
  /// How often the program has run again after a stop (a tune ends when this moves).
  unsigned resumptions() const { return resumptions_; }

  /// Runs `check` at the end of every event check (it must be cheap: it runs between
  /// keying elements too).
  void afterEvents(std::function<void()> check) { afterEvents_ = std::move(check); }

  /// Binds F1 to `handler` (the trap is off until trapOn(true)).
  void trapKey(std::function<void()> handler) { trapHandler_ = std::move(handler); }
  void trapOn(bool on) { trapOn_ = on; }

  /// Line entry: prompt and "? ", edited with backspace until ENTER, then the next row.
  /// Blanks at both ends dropped; an entry in double quotes is taken without them. A comma
  /// outside quotes is refused with "Redo from start" and asked again.
  std::string inputLine(const std::string& prompt);
  /// The number form: as inputLine, and an entry that is not a number is refused with
  /// "Redo from start"; an empty entry gives 0.
  double inputNumber(const std::string& prompt);

 private:
  std::string readRawLine();

  Frontend& frontend_;
  Clock& clock_;
  Screen screen_;
  std::deque<Key> keys_;
  std::deque<Key> incoming_;
  void stopAndResume(bool stop);
  void runTrap();

  std::function<void()> trapHandler_;
  std::function<void(bool)> stopHandler_;
  std::function<void()> afterEvents_;
  unsigned resumptions_ = 0;
  bool trapOn_ = false;
  bool inTrap_ = false;
  std::uint64_t renderedVersion_ = ~0ULL;
};

/// Parses a whole entry as a decimal number (sign, digits, point, exponent); false if it is not one.
bool parseNumber(const std::string& text, double& value);

}  // namespace velkar::platform
