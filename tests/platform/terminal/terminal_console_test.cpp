// The terminal front-end: how cells and line pixels are shown, and the curses front-end
// on a pseudo-terminal (keys in, only changes out, resize, wake-up by signal, restore).
#include "platform/terminal/terminal_console.h"

#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "platform/terminal/keys.h"

namespace velkar::platform {
namespace {

using std::chrono::milliseconds;

TEST(TermCell, LineGlyphsFromTheirArms) {
  // A box of lines through the middle of cells (pixel 4 of each), split in four.
  Screen s;
  s.setMode(ScreenMode::Graphics);
  for (int y : {12, 28, 44}) s.drawLine(12, y, 60, y);  // rows 2, 4, 6
  for (int x : {12, 36, 60}) s.drawLine(x, 12, x, 44);  // columns 2, 5, 8
  struct Case {
    int row, column;
    Glyph glyph;
  };
  const Case cases[] = {
      {2, 2, Glyph::DownRight}, {2, 8, Glyph::DownLeft},   {6, 2, Glyph::UpRight},  {6, 8, Glyph::UpLeft},
      {2, 5, Glyph::TeeDown},   {6, 5, Glyph::TeeUp},      {4, 2, Glyph::TeeRight}, {4, 8, Glyph::TeeLeft},
      {4, 5, Glyph::Cross},     {2, 3, Glyph::Horizontal}, {3, 2, Glyph::Vertical}, {3, 3, Glyph::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    const TermCell t = termCell(s, c.row, c.column);
    EXPECT_EQ(static_cast<int>(c.glyph), static_cast<int>(t.glyph));
    EXPECT_FALSE(t.reverse);
    EXPECT_EQ(' ', t.ch);
  }
}

TEST(TermCell, TextReverseAndHighlightMargins) {
  Screen s;
  s.setMode(ScreenMode::Graphics);
  s.drawLine(0, 20, 639, 20);  // row 3
  s.locate(3, 10);
  s.print("A");  // text over a line: the character, no glyph
  s.locate(4, 30);
  s.print("OPTIONS");
  s.locate(4, 60);
  s.print(std::string(1, '\x1b') + "\xe9");
  // The main menu's highlight block of a middle cell: x 223-416, y 23-32.
  s.putBlock(223, 23, s.saveBlock(223, 23, 416, 32), PutMode::Inverse);

  EXPECT_EQ((TermCell{'A', Glyph::None, false}), termCell(s, 3, 10));
  EXPECT_EQ((TermCell{'O', Glyph::None, true}), termCell(s, 4, 30));
  EXPECT_EQ((TermCell{' ', Glyph::None, true}), termCell(s, 4, 29));
  // The block's one-pixel edges (column 28's last pixel column, the last pixel row of row 3,
  // the first of row 5) are no lines of their own.
  EXPECT_EQ((TermCell{' ', Glyph::None, false}), termCell(s, 4, 28));
  EXPECT_EQ((TermCell{' ', Glyph::Horizontal, false}), termCell(s, 3, 40));
  EXPECT_EQ((TermCell{' ', Glyph::None, false}), termCell(s, 5, 40));
  // Characters outside printable ASCII show as blanks.
  EXPECT_EQ(' ', termCell(s, 4, 60).ch);
  EXPECT_EQ(' ', termCell(s, 4, 61).ch);
}

TEST(TerminalFrontend, ATerminalThatCannotPlaceTheCursorIsRefusedByName) {
  int master = -1, slave = -1;
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  termios before{};
  tcgetattr(slave, &before);
  try {
    TerminalFrontend::open(slave, slave, "dumb");
    ADD_FAILURE() << "a dumb terminal was taken";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("terminal type dumb cannot place the cursor")) << e.what();
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(before.c_lflag, after.c_lflag);  // the modes untouched
  close(master);
  close(slave);
}

/// A pseudo-terminal with the curses front-end on its slave side.
class PtyTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(0, openpty(&master_, &slave_, nullptr, nullptr, &ws));
    ASSERT_EQ(0, tcgetattr(slave_, &before_));
    try {
      term_ = TerminalFrontend::open(slave_, slave_, "xterm");
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no xterm terminal description: " << e.what();
    }
    drain();
  }
  void TearDown() override {
    term_.reset();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  /// Everything the front-end has written to the terminal so far.
  std::string drain() {
    std::string out;
    char buf[4096];
    pollfd pfd{master_, POLLIN, 0};
    while (poll(&pfd, 1, 50) > 0) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(master_, bytes.data(), bytes.size()));
  }
  std::deque<Key> keys() {
    std::deque<Key> out;
    term_->readKeys(clock_, out);
    return out;
  }
  /// Waits for input and reads keys until `n` have come (or many waits have passed);
  /// gives their names.
  std::deque<std::string> waitForKeys(size_t n) {
    std::deque<Key> got;
    for (int i = 0; i < 50 && got.size() < n; ++i) {
      term_->waitInput(clock_, clock_.now() + std::chrono::seconds(2));
      term_->readKeys(clock_, got);
    }
    std::deque<std::string> names;
    for (const Key& k : got) names.push_back(k.label());
    return names;
  }
  void resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
    raise(SIGWINCH);
  }

  int master_ = -1, slave_ = -1;
  termios before_{};
  RealClock clock_;
  std::unique_ptr<TerminalFrontend> term_;
};

TEST_F(PtyTerminal, KeysAndALoneEscape) {
  type("a\x7f\r\033[A\033OP\033[24~");
  const std::deque<std::string> expected = {"a", "BACK", "ENTER", "UP", "F1", "F12"};
  EXPECT_EQ(expected, waitForKeys(expected.size()));

  // An Escape alone may be the start of a sequence: it is held, and the wait ends when
  // the escape timeout passes, so the Escape arrives without another key behind it.
  type("\033");
  EXPECT_EQ(std::deque<std::string>{"ESC"}, waitForKeys(1));
}

TEST_F(PtyTerminal, SendsOnlyWhatChanged) {
  Screen s;
  s.locate(2, 5);
  s.print("HELLO STATION");
  term_->render(s);
  const std::string first = drain();
  EXPECT_NE(std::string::npos, first.find("HELLO STATION"));

  s.locate(2, 5);
  s.print("J");
  term_->render(s);
  const std::string second = drain();
  EXPECT_NE(std::string::npos, second.find('J'));
  EXPECT_EQ(std::string::npos, second.find("ELLO"));
  EXPECT_LT(second.size(), 40u);

  term_->render(s);  // nothing changed: nothing sent
  EXPECT_EQ("", drain());
}

TEST_F(PtyTerminal, TooSmallThenRedrawnWhole) {
  Screen s;
  s.locate(1, 1);
  s.print("MAIN SCREEN");
  term_->render(s);
  drain();

  resize(20, 70);
  keys();  // any event check notices the new size
  const std::string small = drain();
  EXPECT_NE(std::string::npos, small.find("velkar needs a terminal of at least 80 x 25; this one is 70x20")) << small;
  // How to go on and how to leave, wrapped to the 70 columns there are.
  for (const char* says : {"Make the window 25 rows tall", "xterm -geometry 80x25", "To leave velkar, press q"})
    EXPECT_NE(std::string::npos, small.find(says)) << small;

  resize(30, 100);
  term_->waitInput(clock_, clock_.now() + milliseconds(1));
  EXPECT_NE(std::string::npos, drain().find("MAIN SCREEN"));
}

TEST_F(PtyTerminal, TooSmallKeysNothingButF1AndLeavesOnItsKeys) {
  resize(24, 80);
  keys();
  EXPECT_NE(std::string::npos, drain().find("this one is 80x24"));
  struct Case {
    const char* name;
    const char* bytes;
  };
  const Case leave[] = {{"q", "q"}, {"Q", "Q"}, {"F10", "\033[21~"}, {"Alt+0", "\0330"}, {"Escape", "\033"}};
  for (const auto& c : leave) {
    SCOPED_TRACE(c.name);
    // Typing, an arrow and F2 are dropped while the screen cannot be shown; F1 still
    // stops what is being sent.
    type("tu 73\r\033[A\033OQ\033OP");
    EXPECT_EQ(std::deque<std::string>{"F1"}, waitForKeys(1));
    type(c.bytes);
    try {
      waitForKeys(1);
      ADD_FAILURE() << "the key did not leave";
    } catch (const OperatorLeft& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("80x24")) << e.what();
    }
  }
  resize(25, 80);
  type("q");
  EXPECT_EQ(std::deque<std::string>{"q"}, waitForKeys(1));  // a character again once it fits
}

TEST_F(PtyTerminal, AStopSignalEndsTheWait) {
  struct sigaction sa {
  }, old{};
  sa.sa_handler = [](int sig) { gStopSignal.store(sig); };
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, &old);
  const pthread_t waiter = pthread_self();
  std::thread sender([waiter] {
    std::this_thread::sleep_for(milliseconds(50));
    pthread_kill(waiter, SIGTERM);
  });
  const Nanos deadline = clock_.now() + std::chrono::seconds(20);
  term_->waitInput(clock_, deadline);
  const Nanos woke = clock_.now();
  sender.join();
  EXPECT_EQ(SIGTERM, gStopSignal.load());
  EXPECT_LT(woke, deadline);
  gStopSignal.store(0);
  sigaction(SIGTERM, &old, nullptr);
}

TEST_F(PtyTerminal, AStalledTerminalHoldsUpNothingAndCatchesUp) {
  // Nobody reads the terminal (a hung ssh session) while 300 whole screens are drawn:
  // every render returns, and so does a key check. When the terminal is read again the
  // screen catches up with the last frame.
  Screen s;
  for (int frame = 0; frame < 300; ++frame) {
    s.clear();
    for (int r = 1; r <= 24; ++r) {
      s.locate(r, 1);
      s.print(std::string(80, static_cast<char>('A' + (frame + r) % 26)));
    }
    s.locate(25, 40);
    if (frame == 299) s.print("LAST FRAME");  // where no frame before had anything
    term_->render(s);
    keys();
  }
  std::string shown;
  for (int i = 0; i < 100 && shown.find("LAST FRAME") == std::string::npos; ++i) {
    shown += drain();
    term_->waitInput(clock_, clock_.now() + milliseconds(20));
  }
  EXPECT_NE(std::string::npos, shown.find("LAST FRAME"));
}

TEST_F(PtyTerminal, AHangupEndsTheStation) {
  close(master_);
  master_ = -1;
  std::deque<Key> out;
  EXPECT_THROW(term_->readKeys(clock_, out), Shutdown);
}

TEST_F(PtyTerminal, ACrashGivesBackTheModes) {
  // The crash happens in a child process that shares the terminal.
  EXPECT_EXIT(raise(SIGSEGV), ::testing::KilledBySignal(SIGSEGV), "");
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(before_.c_lflag, after.c_lflag);
  EXPECT_EQ(before_.c_iflag, after.c_iflag);
  EXPECT_NE(std::string::npos, drain().find("\033[?1049l"));  // off the alternate screen
}

TEST_F(PtyTerminal, RestoreGivesBackTheModesOnce) {
  termios during{};
  tcgetattr(slave_, &during);
  EXPECT_EQ(0u, during.c_lflag & ICANON);
  EXPECT_EQ(0u, during.c_lflag & ECHO);
  term_->restore();
  term_->restore();
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(before_.c_lflag, after.c_lflag);
  EXPECT_EQ(before_.c_iflag, after.c_iflag);
  EXPECT_EQ(before_.c_oflag, after.c_oflag);
  EXPECT_EQ(0, std::memcmp(before_.c_cc, after.c_cc, sizeof after.c_cc));
}

}  // namespace
}  // namespace velkar::platform
