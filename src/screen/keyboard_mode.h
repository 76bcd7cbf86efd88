// Keyboard mode: every typed character is sent at once, F2-F8 send the canned messages,
// F9 receives, F12 or "+" logs the contact, F1 aborts, an arrow key leaves.
#pragma once
#include "core/station.h"
#include "screen/key_reader.h"

namespace velkar::screen {

enum class KeyboardExit { Arrow, Redraw };

/// Runs keyboard mode; on Arrow, `arrow` (when given) is set to the arrow key that left it.
KeyboardExit keyboardMode(core::Station& st, Key* arrow = nullptr);

}  // namespace velkar::screen
