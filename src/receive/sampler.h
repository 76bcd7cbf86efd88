// CW receive: samples the key line once per Pacer pass, measures key-down and key-up
// periods in passes, classifies dots and dashes against a tracked dot estimate, and
// hands each finished character to the decoder.
#pragma once
#include "core/station.h"

namespace velkar::receive {

/// F9 in keyboard mode: receives until a key is pressed.
void receiveMorse(core::Station& st);

}  // namespace velkar::receive
