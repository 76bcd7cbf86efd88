// Receive from audio on the screen: row 20, empty in keyboard mode, shows on its right
// what the tone detector is locked to ("700 Hz  SNR 12 dB") while receive runs.
#pragma once
#include <string>

#include "core/station.h"
#include "detector/audio_key_line.h"

namespace velkar::screen {

/// Row 20: `text` right-aligned, the rest blank.
void showReceiveStatus(core::Station& st, const std::string& text);
/// Row 20 blank again (receive has ended).
void clearReceiveStatus(core::Station& st);
/// Makes `line` the received key line: each receive pass asks it, handing over the
/// receiver's dot estimate and the Frequency setting, and while keyboard mode lasts row 20 shows its status, at
/// most four times a second.
void attachAudioKeyLine(core::Station& st, detector::AudioKeyLine& line);

}  // namespace velkar::screen
