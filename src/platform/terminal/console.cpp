// The key queue, the F1 trap, waiting and line entry.
#include "platform/terminal/console.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/terminal/signals.h"

namespace velkar::platform {

// Turns key presses and signal flags into a key queue, a trap on F1 and typed lines. The waits and
// the line entry all pass through serviceEvents(), so a Shutdown, or whatever the trap handler
// throws, can come out of them. Waiting is cut into slices of at most 20 ms, which brings the
// flags and keys round again soon. Drawing is skipped while the screen's version is the one last
// drawn.
std::atomic<int> gStopSignal{0};

namespace {
constexpr Nanos kIdleSlice = std::chrono::milliseconds(20);

std::string trimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}
}  // namespace

// Checks the whole text before strtod, which alone would also accept hex, "inf" and trailing junk.
// "5." and ".5" pass, "." and "1e" fail, and `value` is left alone on failure.
bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    ++i;
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      digits = true;
    }
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    bool expDigits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      ++j;
      expDigits = true;
    }
    if (!expDigits) return false;
    i = j;
  }
  if (i != text.size()) return false;
  value = std::strtod(text.c_str(), nullptr);
  return true;
}

Console::Console(Frontend& frontend, Clock& clock) : frontend_(frontend), clock_(clock) {}

void Console::serviceEvents() {
  // The flag is not cleared here, so later calls throw again until the program has unwound.
  if (gStopSignal.load(std::memory_order_relaxed) != 0) throw Shutdown("stop signal");
  // exchange takes the request and clears it in one step, so each is handled once.
  if (gStopRequested.exchange(false)) stopAndResume(true);
  else if (gContinued.exchange(false)) stopAndResume(false);
  frontend_.readKeys(clock_, incoming_);
  while (!incoming_.empty()) {
    const Key key = incoming_.front();
    // Removed before the trap runs: if the handler throws, this press is gone and the keys behind
    // it wait in incoming_ for the next call.
    incoming_.pop_front();
    if (trapOn_ && key.functionNumber() == 1) {
      runTrap();
      continue;
    }
    keys_.push_back(key);
  }
  if (afterEvents_) afterEvents_();
}

void Console::runTrap() {
  // A press during the trap, or with no handler set, is dropped rather than queued.
  if (inTrap_ || !trapHandler_) return;  // presses do not nest
  inTrap_ = true;
  try {
    trapHandler_();
  } catch (...) {
    // Without this reset, a handler that throws to abandon a transmission would leave F1 dead from
    // then on.
    inTrap_ = false;
    throw;
  }
  inTrap_ = false;
}

void Console::stopAndResume(bool stop) {
  if (stopHandler_) stopHandler_(stop);
  gContinued.store(false);  // the continue that ended this stop
  ++resumptions_;
  // Forgets the version last drawn, so render() draws again even though the screen's content has
  // not changed.
  renderedVersion_ = ~0ULL;
  render();
  // The operator stopped what was going on: a text being sent is abandoned.
  if (trapOn_) runTrap();
}

Key Console::pollKey() {
  serviceEvents();
  if (keys_.empty()) return Key();
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void Console::render() {
  if (screen_.version() == renderedVersion_) return;
  renderedVersion_ = screen_.version();
  frontend_.render(screen_);
}

void Console::idle(Nanos maxWait) {
  render();
  // A key already queued has left the frontend, so waiting for input would not notice it.
  if (!keys_.empty()) return;
  frontend_.waitInput(clock_, clock_.now() + maxWait);
}

Key Console::waitKey() {
  for (;;) {
    const Key key = pollKey();
    if (!key.none()) return key;
    idle(kIdleSlice);
  }
}

void Console::waitUntil(Nanos t) {
  for (;;) {
    serviceEvents();
    const Nanos now = clock_.now();
    // Checked after the events, so they are serviced once even when `t` has already passed.
    if (now >= t) return;
    render();
    clock_.sleepUntil(std::min(t, now + kIdleSlice));
  }
}

std::string Console::readRawLine() {
  // Hides the cursor on every way out, including an exception from waitKey().
  struct CursorShown {
    Screen& screen;
    explicit CursorShown(Screen& s) : screen(s) { screen.showCursor(true); }
    ~CursorShown() { screen.showCursor(false); }
  } cursor(screen_);
  std::string line;
  for (;;) {
    const Key key = waitKey();
    if (key.isExtended()) continue;
    const char c = key.character();
    if (key.is(KeyName::Enter)) {
      screen_.newLine();
      return line;
    }
    if (key.is(KeyName::Back) || key.is('\x7f')) {
      if (line.empty()) continue;
      line.pop_back();
      int row = screen_.cursorRow(), col = screen_.cursorColumn() - 1;
      // The erased character was the last one on the row above, so the cursor goes back there, but
      // not above row 1.
      if (col < 1) {
        col = kCols;
        row = std::max(1, row - 1);
      }
      screen_.locate(row, col);
      screen_.print(" ");
      screen_.locate(row, col);
      continue;
    }
    // Where char is signed, codes from 128 up are negative; the cast keeps them from being dropped
    // as control characters.
    if (static_cast<unsigned char>(c) < 32) continue;
    line.push_back(c);
    screen_.print(std::string(1, c));
  }
}

std::string Console::inputLine(const std::string& prompt) {
  for (;;) {
    screen_.print(prompt + "? ");
    std::string entry = trimBlanks(readRawLine());
    // A quoted entry may hold commas: "A,B" returns A,B. A missing closing quote is accepted, but
    // text after the closing quote asks again, as does a comma in an unquoted entry.
    if (!entry.empty() && entry[0] == '"') {
      const size_t close = entry.find('"', 1);
      const std::string rest = close == std::string::npos ? "" : trimBlanks(entry.substr(close + 1));
      // The text starts at index 1, so its length is close - 1: for "A,B" the closing quote is at
      // 4 and the length is 3.
      if (rest.empty()) return entry.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (entry.find(',') == std::string::npos) {
      return entry;
    }
    screen_.printLine("Redo from start");
  }
}

double Console::inputNumber(const std::string& prompt) {
  for (;;) {
    screen_.print(prompt + "? ");
    const std::string entry = trimBlanks(readRawLine());
    // Enter alone counts as 0, so a caller cannot tell it from a typed 0.
    if (entry.empty()) return 0;
    double value = 0;
    if (parseNumber(entry, value)) return value;
    screen_.printLine("Redo from start");
  }
}

}  // namespace velkar::platform
