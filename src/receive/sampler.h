// CW receive: samples the key line once per Pacer pass, measures key-down and key-up
// periods in passes, classifies dots and dashes against a tracked dot estimate, and
// hands each finished character to the decoder. Every duration here is a count of passes.
#pragma once
#include <functional>

#include "core/station.h"

namespace velkar::receive {

/// Told of every character receive prints after its banner: decoded characters and word
/// spaces. Receive from audio may take back what it printed last: one '\b' per character.
using PrintObserver = std::function<void(char)>;

/// The first dot estimate [passes]: floor(50 / (speedWpm * 100) * delayCount), in that order.
int entryDitEstimate(int speedWpm, double delayCount);
/// F9 in keyboard mode: receives into the text window until a key is pressed; the key
/// is consumed and the window cleared. From the key line, or from audio when the station
/// has a receiver input (ReceiveState::fromAudio).
void receiveMorse(core::Station& st, const PrintObserver& observer = {});

}  // namespace velkar::receive
