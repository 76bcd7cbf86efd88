// The receive loop for audio: it feeds the audio receiver what the input has brought,
// shows the receiver's text in the text window after the banner, and draws row 20's right
// part with what it hears ("700 Hz  SNR 12 dB  24 WPM"), columns 51-80. Columns 1-50 of
// row 20 belong to the rig line and the sound notices and are never written here.
#pragma once
#include <string>

#include "platform/audio/audio_input.h"
#include "platform/terminal/console.h"
#include "receive/sampler.h"

namespace velkar::receive {

inline constexpr int kStatusRow = 20;
inline constexpr int kStatusColumn = 51;  // the first column of receive's part of row 20

/// Row 20, columns 51-80: `text` right-aligned, the rest of them blank.
void showReceiveStatus(platform::Screen& screen, const std::string& text);

/// F9 from audio: receives `input` at `pitchHz` (searched within 50 Hz; 0 = the strongest
/// steady tone) until a key is pressed; the key is consumed, the window and row 20's
/// columns 51-80 are blank again. `expectedWpm` (the station's Speed) is where the search
/// for the sender's speed starts; the speed shown is the one measured.
void receiveAudio(platform::Console& console, platform::AudioInput& input, double pitchHz, double expectedWpm,
                  const PrintObserver& observer = {});

}  // namespace velkar::receive
