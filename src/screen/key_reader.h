// The key reader of the main screen, keyboard mode and most sub-screens: waits for a
// key, keeps the clock line current and blanks the screen after 350 idle seconds.
#pragma once
#include <functional>

#include "core/station.h"
#include "platform/terminal/keys.h"

namespace velkar::screen {

using platform::Key;
using platform::KeyName;

/// The key as the screens read it: letters upper-cased and "+" as F12 (the Log QSO key);
/// none for an extended key no screen uses (Home, End, Shift+F1, ...).
Key readableKey(Key key);

/// Waits for a key and returns it as readableKey gives it, skipping the keys that give
/// none. When the blanker ran, the key only woke the screen: displayOn is false and the
/// answer is none. With `watch`, the wait looks at the keyboard and calls `watch` every
/// half millisecond (the paddle); a true answer means the operator was busy, and the
/// idle time starts again.
Key getKey(core::Station& st, const std::function<bool()>& watch = {});

}  // namespace velkar::screen
