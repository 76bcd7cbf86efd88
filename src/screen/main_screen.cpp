// Drawing the main screen, the highlight block and the clock line.
// The grid's lines are one-pixel lines on the pixel plane; the highlight block is a
// saved rectangle put back inverted.
#include "screen/main_screen.h"

#include <algorithm>
#include <cstdio>

#include "core/drawing.h"

namespace velkar::screen {

namespace {
using platform::PutMode;

// The nine characters after the title, so that the whole line is 38 characters long.
constexpr const char* kTitle = "VELKAR MORSE PROGRAM Ver. 3.A  (Linux)";

// After the loop in drawMainScreen these stand on rows 4, 6, 8, 10 and 12. The blanks after each
// label are where field writes the setting, so moving a label means changing the columns passed to
// field too.
constexpr const char* kLabelRows[] = {
    "     Mycall:                        OPTIONS                     QUIT",
    "       Port:                  Sidetone:                   Frequency:          ",
    "  Custom CQ:                  Memory 1:                    Memory 2:        ",
    "     Weight:                         SAVE                        HELP       ",
    "       Keyboard                Working:                       Speed:",
};
constexpr const char* kLegendRows[] = {
    "   <F1> ABORT SENDING           <F2> 3 x 3 CQ             <F3> Custom CQ",
    "   <F4> Call                    <F5> Comeback             <F6> Over",
    "   <F7> Memory 1                <F8> Memory 2             <F9> CW Receive",
};
constexpr const char* kHint = "Use Arrow keys to position highlighted block, followed by <ENTER> to enable..";
constexpr int kNoteRow = 23;
constexpr const char* kCalibratedNote = "Calibrated: SAVE keeps it in cw.dat, or the next start calibrates again.";

void field(core::Station& st, int row, int column, const std::string& text) {
  st.screen().locate(row, column);
  st.screen().printLine(text);
}

}  // namespace

// The buffer has room to spare: eight hexadecimal digits, the "h" and the terminator take 10 of
// its 16 bytes.
std::string portText(int portBase) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%Xh", portBase);
  return buf;
}

void drawMainScreen(core::Station& st) {
  auto& s = st.state;
  auto& screen = st.screen();
  screen.setMode(platform::ScreenMode::Graphics);
  // The blanker leaves this false, and keyboardMode returns Redraw while it is, so it has to be
  // true again before the next key is read.
  s.screen.displayOn = true;
  s.screen.keyboardModeActive = false;
  screen.clear();
  // A full drawing shows the date and time afresh at the next turn of the key reader.
  s.screen.shownDate.clear();
  s.screen.shownTime.clear();

  core::printCentered(st, kTitle);
  screen.newLine();
  screen.newLine();
  for (const char* label : kLabelRows) {
    screen.printLine(label);
    screen.newLine();
  }
  for (int i = 0; i < 3; ++i) {
    screen.printLine(kLegendRows[i]);
    if (i < 2) screen.newLine();
  }
  screen.locate(21, 1);
  screen.print(kHint);
  // Drops the deadline of an earlier note; otherwise clockLine would blank row 23 when it passed,
  // and with it the calibration note, which has no time limit.
  s.screen.noteUntil = 0;
  if (s.screen.calibrationUnsaved) {
    screen.locate(kNoteRow, 1);
    screen.print(kCalibratedNote);
  }

  for (int y : {20, 36, 52, 68, 84, 100, 101, 116, 132, 148, 149}) screen.drawLine(0, y, 639, y);
  for (int x : {213, 214, 426, 427}) screen.drawLine(x, 20, x, 148);

  // Row 16 is the legend's F4 row, so the call must be printed before the legend is saved below.
  screen.locate(16, 14);
  screen.print(s.contact.workedCall.empty() ? "QRZ" : s.contact.workedCall);
  // keyboardMode puts this block back at the same corner, inverted on entry and plain on leaving
  // by an arrow key, so it must hold the finished grid lines and the call.
  s.screen.legendImage = screen.saveBlock(0, 101, 639, 148);

  field(st, 4, 14, s.settings.myCall);
  field(st, 12, 41, s.contact.workedCall.empty() ? "NONE" : s.contact.workedCall);
  field(st, 12, 69, platform::numberText(s.settings.speedWpm) + " WPM");
  field(st, 6, 14, portText(s.settings.portBase));
  field(st, 6, 41, s.settings.sidetoneOn ? "ON" : "OFF");
  field(st, 6, 69, platform::numberText(s.settings.sidetoneHz) + " Hz");
  field(st, 8, 14, s.settings.customCqText.empty() ? "EMPTY" : "LOADED");
  field(st, 8, 41, s.settings.memory1Text.empty() ? "EMPTY" : "LOADED");
  field(st, 8, 70, s.settings.memory2Text.empty() ? "EMPTY" : "LOADED");
  field(st, 10, 14, s.settings.weightText);

  drawHighlight(st);
}

void showNote(core::Station& st, const std::string& text, double seconds) {
  auto& screen = st.screen();
  const int row = screen.cursorRow(), column = screen.cursorColumn();
  screen.locate(kNoteRow, 1);
  // Cut or padded to kCols - 1 characters, so a shorter note wipes all of a longer one. The min
  // keeps the unsigned subtraction from wrapping: an overlong text gets zero blanks.
  screen.print(text.substr(0, platform::kCols - 1) +
               std::string(platform::kCols - 1 - std::min<std::size_t>(text.size(), platform::kCols - 1), ' '));
  screen.locate(row, column);
  st.state.screen.noteUntil = seconds > 0 ? st.hw.monotonicSeconds() + seconds : 0;
}

void clockLine(core::Station& st) {
  auto& s = st.state;
  // In keyboard mode row 23 lies inside the text window, so no note is blanked there. The empty
  // note also resets noteUntil, so this happens once per note.
  if (s.screen.noteUntil > 0 && !s.screen.keyboardModeActive && st.hw.monotonicSeconds() >= s.screen.noteUntil)
    showNote(st, "", 0);
  const std::string date = st.hw.dateText();
  // Only the first five characters count, so a change further on in the text causes no redraw.
  const std::string time = st.hw.timeText().substr(0, 5);
  const bool newDate = date != s.screen.shownDate;
  const bool newTime = time != s.screen.shownTime;
  if (!newDate && !newTime) return;
  auto& screen = st.screen();
  // The clock row lies outside keyboard mode's window; the cursor there is kept.
  const int top = screen.windowTop(), bottom = screen.windowBottom();
  const int row = screen.cursorRow(), column = screen.cursorColumn();
  if (s.screen.keyboardModeActive) screen.setWindow(1, 25);
  if (newDate) {
    screen.locate(1, 1);
    screen.printLine(date);
    s.screen.shownDate = date;
  }
  if (newTime) {
    s.screen.shownTime = time;
    screen.locate(1, 70);
    screen.printLine(time + " UTC");
  }
  if (s.screen.keyboardModeActive) screen.setWindow(top, bottom);
  // Done after the window is restored, since the saved row belongs to it. A column past the right
  // edge, such as kCols + 1, becomes kCols.
  screen.locate(row, std::min(column, platform::kCols));
}

// The wrapped number is stored back, so selectedCell is 1 to 15 afterwards and indexes menuCells 0
// to 14.
void drawHighlight(core::Station& st) {
  auto& s = st.state;
  if (s.screen.selectedCell <= 0) s.screen.selectedCell = 15;
  if (s.screen.selectedCell >= 16) s.screen.selectedCell = 1;
  const auto cell = s.tables.menuCells[s.screen.selectedCell - 1];
  // The block's top left pixel tells whether it is inverted. Going on with an inverted block would
  // save the inverted picture, and eraseHighlight would then restore that.
  if (st.screen().readPixel(cell.x, cell.y - 10) == 1) return;
  s.screen.highlightImage = st.screen().saveBlock(cell.x, cell.y - 10, cell.x + 193, cell.y - 1);
  st.screen().putBlock(cell.x, cell.y - 10, s.screen.highlightImage, PutMode::Inverse);
}

// Call this before changing selectedCell, which must still name the highlighted cell and is not
// wrapped here. Anything drawn inside the block since drawHighlight is replaced by the saved
// picture.
void eraseHighlight(core::Station& st) {
  auto& s = st.state;
  const auto cell = s.tables.menuCells[s.screen.selectedCell - 1];
  if (st.screen().readPixel(cell.x, cell.y - 10) == 0) return;
  st.screen().putBlock(cell.x, cell.y - 10, s.screen.highlightImage, PutMode::Set);
}

}  // namespace velkar::screen
