// The key reader of the main screen, keyboard mode and most sub-screens: waits for a
// key, names it, keeps the clock line current and blanks the screen after 350 idle
// seconds.
#pragma once
#include <string>

#include "core/station.h"

namespace velkar::screen {

/// The name of a PC key code ("F1".."F12", "UP", "DOWN", "LEFT", "RIGHT",
/// "ENTER", "BACK", or one upper-cased character; "+" is "F12"); "" for an extended key
/// that is not reported.
std::string keyNameFor(const std::string& key);
/// Waits for a key and leaves its name in keyName. After the blanker ran, displayState is
/// "OFF" and keyName holds the raw waking key.
void getKey(core::Station& st);

}  // namespace velkar::screen
