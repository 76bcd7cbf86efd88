// The main screen: the grid of fifteen cells with its status fields, the function-key
// legend, the hint line and the clock line; the highlight block.
#pragma once
#include <string>

#include "core/station.h"

namespace velkar::screen {

/// Draws the whole main screen from a cleared graphics screen (the caller then enters
/// the menu loop, or keyboard mode when selectedCell is 13).
void drawMainScreen(core::Station& st);
/// A port base as the screens show it: upper-case hexadecimal and "h" (888 gives "378h").
std::string portText(int portBase);
/// Keeps the date and time on row 1 current.
void clockLine(core::Station& st);
/// A note for the operator on row 23 of the main screen, for `seconds` (0: until the
/// screen is drawn anew); the clock line's turn of the key reader takes it away.
void showNote(core::Station& st, const std::string& text, double seconds);
/// Inverts the block of selectedCell (wrapping 0 to 15 and 16 to 1) unless it already is.
void drawHighlight(core::Station& st);
/// Puts the saved block back when the block of selectedCell is inverted.
void eraseHighlight(core::Station& st);

}  // namespace velkar::screen
