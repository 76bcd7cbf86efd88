// Receive from audio on the station: the receive loop that feeds the audio receiver and
// shows its text in the text window, and row 20's right part with what it hears
// ("700 Hz  SNR 12 dB  24 WPM"), columns 51-80; the rest of row 20 belongs to others.
#pragma once
#include <string>

#include "core/station.h"
#include "platform/audio_input.h"

namespace velkar::screen {

/// Row 20, columns 51-80: `text` right-aligned, the rest of them blank.
void showReceiveStatus(core::Station& st, const std::string& text);
/// Those columns blank again (receive has ended).
void clearReceiveStatus(core::Station& st);
/// Makes receive (F9) decode `input`: at `pitchHz` (0 = the Frequency setting at each
/// start), searched within 50 Hz, or with `autoPitch` the strongest steady tone.
void attachAudioReceiver(core::Station& st, platform::AudioInput& input, double pitchHz, bool autoPitch);

}  // namespace velkar::screen
