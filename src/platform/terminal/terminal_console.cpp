// The terminal front-end on ncursesw. Curses only draws: input is read with read(2) and
// decoded by KeyInput, so the decoder sees the terminal's own bytes. Waiting is ppoll(2)
// with the stop and resize signals unblocked only inside it, so a signal that arrives
// just before the wait still ends it. A crash still gives the terminal back its modes.
#include "platform/terminal/terminal_console.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keys.h"
#include "platform/terminal/signals.h"

namespace velkar::platform {

namespace {

volatile std::sig_atomic_t gResized = 0;
extern "C" void onResize(int) { gResized = 1; }

// What a crash handler needs to hand the terminal back: async-signal-safe data only.
struct CrashRestore {
  volatile std::sig_atomic_t armed = 0;
  int inFd = -1;
  int outFd = -1;
  int sharedFlags = -1;  // the terminal's file flags to put back, when they were changed
  termios saved{};
  char text[256] = {};
  std::size_t length = 0;
};
CrashRestore gCrash;

// Runs in the crash handler once the key lines are released.
void restoreFromCrash() noexcept {
  if (!gCrash.armed) return;
  gCrash.armed = 0;
  if (gCrash.length > 0) {
    [[maybe_unused]] ssize_t n = ::write(gCrash.outFd, gCrash.text, gCrash.length);
  }
  if (gCrash.sharedFlags >= 0) ::fcntl(gCrash.outFd, F_SETFL, gCrash.sharedFlags);
  ::tcsetattr(gCrash.inFd, TCSANOW, &gCrash.saved);
}

/// A terminfo string, or nullptr when the terminal has none.
const char* capability(const char* name) {
  char* s = tigetstr(name);
  return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// ---- line pixels of a blank cell -> a line-drawing glyph

/// Which sides of an 8x8 cell the lines in it reach, from the lines drawn only: the
/// edges of a highlight block or of the inverted legend are no lines. Pixel rows and
/// columns 1-6 count, so a line along a cell's edge belongs to the cell it runs through.
struct Arms {
  bool left = false, right = false, up = false, down = false;
};

Arms armsOf(const Screen& s, int row, int column) {
  const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
  constexpr int kMinRun = 3;  // set pixels in a row that make a line, not a dot
  Arms a;
  bool horizontal = false, vertical = false;
  for (int i = 1; i <= 6; ++i) {
    int hRun = 0, vRun = 0;
    for (int j = 0; j < 8; ++j) {
      hRun = s.readLine(x0 + j, y0 + i) ? hRun + 1 : 0;
      vRun = s.readLine(x0 + i, y0 + j) ? vRun + 1 : 0;
      if (hRun >= kMinRun) {
        horizontal = true;
        if (j == hRun - 1) a.left = true;  // the run started at the left edge
        if (j == 7) a.right = true;
      }
      if (vRun >= kMinRun) {
        vertical = true;
        if (j == vRun - 1) a.up = true;
        if (j == 7) a.down = true;
      }
    }
  }
  // A short run that touches neither side still reads as a line across the cell.
  if (horizontal && !a.left && !a.right) a.left = a.right = true;
  if (vertical && !a.up && !a.down) a.up = a.down = true;
  return a;
}

Glyph glyphOf(const Arms& a) {
  const bool h = a.left || a.right, v = a.up || a.down;
  if (!h && !v) return Glyph::None;
  if (!v) return Glyph::Horizontal;
  if (!h) return Glyph::Vertical;
  const int arms = a.left + a.right + a.up + a.down;
  if (arms == 4) return Glyph::Cross;
  if (arms == 3) {
    if (!a.up) return Glyph::TeeDown;
    if (!a.down) return Glyph::TeeUp;
    if (!a.left) return Glyph::TeeRight;
    return Glyph::TeeLeft;
  }
  if (a.down) return a.right ? Glyph::DownRight : Glyph::DownLeft;
  return a.right ? Glyph::UpRight : Glyph::UpLeft;
}

chtype acsOf(Glyph g) {
  switch (g) {
    case Glyph::Horizontal: return ACS_HLINE;
    case Glyph::Vertical: return ACS_VLINE;
    case Glyph::DownRight: return ACS_ULCORNER;
    case Glyph::DownLeft: return ACS_URCORNER;
    case Glyph::UpRight: return ACS_LLCORNER;
    case Glyph::UpLeft: return ACS_LRCORNER;
    case Glyph::TeeDown: return ACS_TTEE;
    case Glyph::TeeUp: return ACS_BTEE;
    case Glyph::TeeRight: return ACS_LTEE;
    case Glyph::TeeLeft: return ACS_RTEE;
    case Glyph::Cross: return ACS_PLUS;
    case Glyph::None: break;
  }
  return ' ';
}

using Frame = std::array<TermCell, kRows * kCols>;

class CursesTerminal final : public TerminalFrontend {
 public:
  CursesTerminal(int inFd, int outFd, const char* type);
  ~CursesTerminal() override { restore(); }
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void readKeys(Clock& clock, std::deque<Key>& out) override;
  void render(const Screen& screen) override;
  void waitInput(Clock& clock, Nanos deadline) override;
  void restore() noexcept override;
  void suspend() override;
  void resume() override;

 private:
  void followResize();
  void paint();
  void armCrashRestore();
  /// Passes what curses wrote on to the terminal, as much as it takes without waiting.
  void drainOutput();
  /// True while output is still on its way to the terminal.
  bool outputWaiting() const;
  /// Drains for at most `limit` (on the way out, where the screen must be given back).
  void drainFor(Nanos limit);
  /// Hands what curses wrote to the pipe and on to the terminal.
  void sendOutput();
  /// The terminal's own output descriptor made non-blocking (true) or as it was (false),
  /// where the terminal could not be opened a second time.
  void shareNonBlocking(bool on);
  bool tooSmall() const { return lines_ < kRows || columns_ < kCols; }
  void showTooSmall();

  int inFd_;
  int outFd_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* term_ = nullptr;
  bool open_ = false;
  termios shellModes_{};
  termios stationModes_{};
  int pipeRead_ = -1;     // curses' output, to be passed on
  int ttyOut_ = -1;       // the terminal, opened again without blocking
  int sharedFlags_ = -1;  // >= 0: ttyOut_ shares the caller's file and these are its flags
  std::string pendingOutput_;
  bool paintWaiting_ = false;  // a frame not drawn while output was still waiting
  bool outputBehind_ = false;  // the terminal has not taken all of curses' output yet
  struct sigaction oldResize_ {};

  KeyInput input_;
  Frame frame_{};  // the picture of the last Screen rendered
  Frame shown_{};  // what the terminal shows now
  bool haveFrame_ = false;
  bool cursorShown_ = false;    // what the screen asks for
  bool cursorVisible_ = false;  // what the terminal shows
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool shownValid_ = false;  // false: the terminal must be drawn whole
  bool messageShown_ = false;
  int lines_ = 0, columns_ = 0;
};

CursesTerminal::CursesTerminal(int inFd, int outFd, const char* type) : inFd_(inFd), outFd_(outFd) {
  for (const auto& [fd, name] : {std::pair{inFd, "standard input"}, std::pair{outFd, "standard output"}})
    if (!::isatty(fd))
      throw std::runtime_error(std::string("the station runs in a terminal, and its ") + name +
                               " is none; start it from a terminal, without a pipe");
  if (::tcgetattr(inFd, &shellModes_) != 0)
    throw std::runtime_error(std::string("cannot read the terminal's modes: ") + std::strerror(errno));
  // Character handling follows the environment (UTF-8 line glyphs); numbers keep the
  // plain "C" form everywhere.
  std::setlocale(LC_CTYPE, "");

  // Curses writes into a pipe, and the pipe is passed on to the terminal without ever
  // blocking (a second, non-blocking opening of the same terminal): a terminal whose
  // output is not being read holds up only the drawing, never the keying or a signal.
  int pipeFds[2] = {-1, -1};
  const int in = ::dup(inFd);
  if (::pipe2(pipeFds, O_CLOEXEC) == 0) {
    pipeRead_ = pipeFds[0];
    ::fcntl(pipeRead_, F_SETFL, O_NONBLOCK);
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 1 << 20);  // room for several whole frames
  }
  const std::string self = "/proc/self/fd/" + std::to_string(outFd);
  ttyOut_ = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A terminal handed on by another user (su - user in their window) may be used through
  // the descriptors it came on but not opened again (EACCES): then the descriptor itself
  // is used, non-blocking while the station holds the terminal.
  int openErrno = ttyOut_ < 0 ? errno : 0;
  if (ttyOut_ < 0) {
    sharedFlags_ = ::fcntl(outFd, F_GETFL);
    ttyOut_ = sharedFlags_ >= 0 ? ::fcntl(outFd, F_DUPFD_CLOEXEC, 0) : -1;
    if (ttyOut_ < 0) sharedFlags_ = -1;
    else openErrno = 0;
  }
  in_ = in >= 0 ? ::fdopen(in, "r") : nullptr;
  out_ = pipeFds[1] >= 0 ? ::fdopen(pipeFds[1], "w") : nullptr;
  auto closeAll = [&] {
    if (in_) std::fclose(in_);
    else if (in >= 0) ::close(in);
    if (out_) std::fclose(out_);
    else if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (pipeRead_ >= 0) ::close(pipeRead_);
    if (ttyOut_ >= 0) ::close(ttyOut_);
  };
  if (!in_ || !out_ || ttyOut_ < 0) {
    const int reason = openErrno != 0 ? openErrno : errno;
    closeAll();
    throw std::runtime_error(std::string("cannot take over the terminal: ") + std::strerror(reason));
  }
  shareNonBlocking(true);
  const char* termType = type && *type ? type : nullptr;
  const char* env = std::getenv("TERM");
  const std::string typeName = termType ? termType : env ? env : "";
  // Curses cannot ask a pipe for the size: it is told the terminal's, so that what it
  // sets up at the start (the scrolling region among it) fits the real screen and not
  // the terminal type's default 24 rows.
  winsize ws{};
  const bool sized = ::ioctl(outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
  struct SizeVariable {
    const char* name;
    std::string value;
    bool had = false;
    std::string before;
  };
  SizeVariable sizes[] = {{"LINES", std::to_string(ws.ws_row), false, ""},
                          {"COLUMNS", std::to_string(ws.ws_col), false, ""}};
  for (SizeVariable& v : sizes) {
    if (!sized) break;
    if (const char* old = std::getenv(v.name)) {
      v.had = true;
      v.before = old;
    }
    ::setenv(v.name, v.value.c_str(), 1);
  }
  term_ = ::newterm(termType, out_, in_);
  for (SizeVariable& v : sizes) {  // the environment as it was, for what the station starts
    if (!sized) break;
    if (v.had) ::setenv(v.name, v.before.c_str(), 1);
    else ::unsetenv(v.name);
  }
  if (!term_) {
    shareNonBlocking(false);
    closeAll();
    throw std::runtime_error("unknown terminal type " + (typeName.empty() ? "(TERM is not set)" : typeName));
  }
  set_term(term_);
  // The station draws by placing the cursor; a terminal that cannot would leave it blind.
  if (!capability("cup")) {
    endwin();
    delscreen(term_);
    shareNonBlocking(false);
    closeAll();
    throw std::runtime_error("the terminal type " + typeName +
                             " cannot place the cursor; run velkar in one that can (xterm, linux, screen, tmux)");
  }
  open_ = true;

  // Keys come as the terminal sends them: no line editing, echo or CR translation, no
  // flush on an interrupt; Ctrl+S and Ctrl+Q are keys here, not flow control that would
  // freeze the screen. Output goes as curses writes it. Curses cannot set these itself,
  // since it writes into the pipe.
  stationModes_ = shellModes_;
  stationModes_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  stationModes_.c_lflag |= NOFLSH;
  stationModes_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | IXOFF);
  stationModes_.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  stationModes_.c_cc[VMIN] = 1;
  stationModes_.c_cc[VTIME] = 0;
  ::tcsetattr(inFd_, TCSANOW, &stationModes_);
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  leaveok(stdscr, TRUE);
  curs_set(0);

  addTerminfoKeys(input_.decoder(), capability);

  struct sigaction sa {};
  sa.sa_handler = onResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  ::sigaction(SIGWINCH, &sa, &oldResize_);
  armCrashRestore();

  // Curses cannot ask a pipe for the size: the terminal is asked.
  gResized = 1;
  followResize();
}

void CursesTerminal::drainOutput() {
  char buf[16384];
  for (;;) {
    if (pendingOutput_.empty()) {
      const ssize_t n = ::read(pipeRead_, buf, sizeof buf);
      if (n <= 0) return;
      pendingOutput_.assign(buf, static_cast<std::size_t>(n));
    }
    const ssize_t w = ::write(ttyOut_, pendingOutput_.data(), pendingOutput_.size());
    if (w > 0) {
      pendingOutput_.erase(0, static_cast<std::size_t>(w));
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    return;  // the terminal takes no more now; the rest waits in the pipe
  }
}

void CursesTerminal::shareNonBlocking(bool on) {
  if (sharedFlags_ < 0) return;
  ::fcntl(ttyOut_, F_SETFL, on ? sharedFlags_ | O_NONBLOCK : sharedFlags_);
}

bool CursesTerminal::outputWaiting() const {
  int inPipe = 0;
  ::ioctl(pipeRead_, FIONREAD, &inPipe);
  return !pendingOutput_.empty() || inPipe > 0;
}

void CursesTerminal::drainFor(Nanos limit) {
  fflush(out_);
  const Nanos end = RealClock().now() + limit;
  for (;;) {
    drainOutput();
    const Nanos left = end - RealClock().now();
    if (!outputWaiting() || left <= Nanos::zero()) return;
    pollfd pfd{ttyOut_, POLLOUT, 0};
    ::poll(&pfd, 1, static_cast<int>(std::max<long long>(1, left.count() / 1'000'000)));
  }
}

void CursesTerminal::armCrashRestore() {
  gCrash.inFd = inFd_;
  gCrash.outFd = ttyOut_;  // never blocks, even in a crash
  gCrash.saved = shellModes_;
  gCrash.sharedFlags = sharedFlags_;
  std::string text;
  for (const char* cap : {"sgr0", "cnorm", "rmcup"})
    if (const char* s = capability(cap)) text += s;
  if (!capability("rmcup")) text += "\r\n";
  gCrash.length = std::min(text.size(), sizeof gCrash.text);
  std::memcpy(gCrash.text, text.data(), gCrash.length);
  gCrash.armed = 1;
  setCrashRestore(restoreFromCrash);
  installCrashHandlers();
}

void CursesTerminal::restore() noexcept {
  if (!open_) return;
  open_ = false;
  gCrash.armed = 0;
  setCrashRestore(nullptr);
  ::sigaction(SIGWINCH, &oldResize_, nullptr);
  set_term(term_);
  curs_set(1);
  endwin();
  // The screen is handed back if the terminal takes it soon; a terminal that reads
  // nothing does not hold up the end of the program.
  drainFor(std::chrono::milliseconds(50));
  delscreen(term_);
  term_ = nullptr;
  std::fclose(out_);
  std::fclose(in_);
  out_ = in_ = nullptr;
  ::close(pipeRead_);
  shareNonBlocking(false);
  ::close(ttyOut_);
  pipeRead_ = ttyOut_ = -1;
  // At once, not after the output drained: that may never happen.
  ::tcsetattr(inFd_, TCSANOW, &shellModes_);
}

void CursesTerminal::suspend() {
  if (!open_) return;
  set_term(term_);
  curs_set(1);
  endwin();
  drainFor(std::chrono::milliseconds(50));
  gCrash.armed = 0;  // the shell's modes are back already
  shareNonBlocking(false);
  ::tcsetattr(inFd_, TCSANOW, &shellModes_);
}

void CursesTerminal::resume() {
  if (!open_) return;
  set_term(term_);
  shareNonBlocking(true);
  ::tcsetattr(inFd_, TCSANOW, &stationModes_);
  gCrash.armed = 1;
  cursorVisible_ = !cursorShown_;  // shown or hidden again as the screen asks
  // The shell drew over the screen, and its size may have changed meanwhile.
  gResized = 1;
  followResize();
}

void CursesTerminal::followResize() {
  if (!gResized) return;
  gResized = 0;
  winsize ws{};
  if (::ioctl(outFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
  getmaxyx(stdscr, lines_, columns_);
  shownValid_ = false;
  messageShown_ = false;
  clearok(curscr, TRUE);
  paint();
}

void CursesTerminal::sendOutput() {
  std::fflush(out_);
  drainOutput();
  outputBehind_ = outputWaiting();
}

void CursesTerminal::paint() {
  // While the terminal has not taken the last frame, the new one waits: it is drawn,
  // as a difference from what the terminal shows, once the output has drained.
  if (outputBehind_) {
    sendOutput();
    if (outputBehind_) {
      paintWaiting_ = true;
      return;
    }
  }
  paintWaiting_ = false;
  if (tooSmall()) {
    if (!messageShown_) showTooSmall();
    return;
  }
  if (!shownValid_) erase();
  messageShown_ = false;
  if (haveFrame_) {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const TermCell& cell = frame_[r * kCols + c];
        if (shownValid_ && cell == shown_[r * kCols + c]) continue;
        const chtype attr = cell.reverse ? A_REVERSE : A_NORMAL;
        const chtype ch = cell.glyph != Glyph::None ? acsOf(cell.glyph) : static_cast<unsigned char>(cell.ch);
        mvaddch(r, c, ch | attr);  // the last cell of the screen reports an error; it is drawn all the same
      }
    shown_ = frame_;
  }
  shownValid_ = true;
  // The cursor stands where the operator types a line, and is hidden otherwise.
  if (cursorShown_ != cursorVisible_) {
    cursorVisible_ = cursorShown_;
    curs_set(cursorVisible_ ? 1 : 0);
    leaveok(stdscr, cursorVisible_ ? FALSE : TRUE);
  }
  if (cursorVisible_) move(cursorRow_ - 1, cursorColumn_ - 1);
  refresh();
  sendOutput();
}

void CursesTerminal::showTooSmall() {
  const std::string size = std::to_string(columns_) + "x" + std::to_string(lines_);
  const std::string paragraphs[] = {
      "velkar needs a terminal of at least 80 x 25; this one is " + size + ".",
      "Make the window 25 rows tall or more (drag its edge, or choose a smaller font; a new "
      "xterm: xterm -geometry 80x25) and velkar goes on where it was.",
      "Nothing you type is sent meanwhile. To leave velkar, press q (or F10, or Escape).",
  };
  erase();
  // Each paragraph wrapped at blanks to the width there is, with a blank row between.
  int row = 0;
  const int width = std::max(columns_, 1);
  for (const std::string& text : paragraphs) {
    std::size_t at = 0;
    while (at < text.size() && row < lines_) {
      std::size_t end = std::min(text.size(), at + static_cast<std::size_t>(width));
      if (end < text.size()) {
        const std::size_t blank = text.rfind(' ', end);
        if (blank != std::string::npos && blank > at) end = blank;
      }
      mvaddstr(row++, 0, text.substr(at, end - at).c_str());
      at = end;
      while (at < text.size() && text[at] == ' ') ++at;
    }
    ++row;
  }
  refresh();
  sendOutput();
  messageShown_ = true;
  shownValid_ = false;
}

void CursesTerminal::render(const Screen& screen) {
  followResize();
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kCols; ++c) frame_[(r - 1) * kCols + (c - 1)] = termCell(screen, r, c);
  haveFrame_ = true;
  cursorShown_ = screen.cursorShown();
  cursorRow_ = screen.cursorRow();
  cursorColumn_ = std::min(screen.cursorColumn(), kCols);
  paint();
}

void CursesTerminal::readKeys(Clock& clock, std::deque<Key>& out) {
  const std::size_t before = out.size();
  followResize();
  if (outputBehind_) sendOutput();
  // Bytes held past their time are given up before newer bytes can join them.
  input_.take(clock.now(), out);
  char buf[256];
  for (int reads = 0; reads < 16; ++reads) {
    pollfd pfd{inFd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, 0);
    if (ready <= 0) break;
    if (!(pfd.revents & POLLIN)) {
      if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) throw Shutdown("the terminal went away");
      break;
    }
    const ssize_t n = ::read(inFd_, buf, sizeof buf);
    if (n > 0) {
      input_.feed(std::string_view(buf, static_cast<std::size_t>(n)), clock.now());
      if (static_cast<std::size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) throw Shutdown("the terminal went away");
    break;
  }
  input_.take(clock.now(), out);
  if (!tooSmall()) return;
  // The operator cannot see the screen: what is typed now is dropped, but for F1 (stop
  // sending) and the keys that leave.
  std::size_t kept = before;
  for (std::size_t i = before; i < out.size(); ++i) {
    const Key key = out[i];
    if (key.upper().is('Q') || key.is(kEscape) || key.functionNumber() == 10)
      throw OperatorLeft("left while the terminal was " + std::to_string(columns_) + "x" + std::to_string(lines_) +
                         ", smaller than the 80 x 25 the station needs");
    if (key.functionNumber() == 1) out[kept++] = key;
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
}

void CursesTerminal::waitInput(Clock& clock, Nanos deadline) {
  followResize();
  // A held partial sequence must be given up on time, so its Escape is not late.
  if (input_.holding()) deadline = std::min(deadline, input_.deadline());
  const Nanos left = deadline - clock.now();
  if (left <= Nanos::zero()) return;

  sigset_t wake, old;
  sigemptyset(&wake);
  for (int sig : kEndSignals) sigaddset(&wake, sig);
  for (int sig : {SIGWINCH, SIGTSTP, SIGCONT}) sigaddset(&wake, sig);
  pthread_sigmask(SIG_BLOCK, &wake, &old);
  if (!gResized && gStopSignal.load() == 0 && !gStopRequested.load() && !gContinued.load()) {
    // Also woken when a terminal that was behind takes output again.
    pollfd pfd[2] = {{inFd_, POLLIN, 0}, {ttyOut_, POLLOUT, 0}};
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    ::ppoll(pfd, outputBehind_ ? 2 : 1, &ts, &old);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  followResize();
  if (outputBehind_) sendOutput();
  // A frame held back is drawn when there is time for it before the wait must end.
  if (paintWaiting_ && !outputBehind_ && deadline - clock.now() > std::chrono::milliseconds(3)) paint();
}

}  // namespace

TermCell termCell(const Screen& screen, int row, int column) {
  TermCell t;
  const auto c = static_cast<unsigned char>(screen.cell(row, column));
  t.ch = c >= 32 && c < 127 ? static_cast<char>(c) : ' ';
  t.reverse = screen.cellReverse(row, column);
  if (t.ch == ' ' && !t.reverse) t.glyph = glyphOf(armsOf(screen, row, column));
  return t;
}

std::unique_ptr<TerminalFrontend> TerminalFrontend::open() { return open(STDIN_FILENO, STDOUT_FILENO, ""); }

std::unique_ptr<TerminalFrontend> TerminalFrontend::open(int inFd, int outFd, const char* type) {
  return std::make_unique<CursesTerminal>(inFd, outFd, type);
}

}  // namespace velkar::platform
