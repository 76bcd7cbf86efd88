// Text sending: the one way to transmit a text. The text is in sendBuffer; keys typed
// while it sends are appended (type-ahead); F1 (abortSending, through the console's
// trap) empties it so that sending stops after the character in progress.
#pragma once
#include "core/station.h"
#include "morse/keying_engine.h"

namespace velkar::morse {

/// Sends sendBuffer under the operator's settings, showing what is left in the text
/// window; returns when it is empty.
void sendText(core::Station& st);
/// The same keyed with `keying` (the calibration keys with its own speed and register).
void sendTextWith(core::Station& st, const KeyingSetup& keying);
/// Sends the first character of sendBuffer (a prosign consumes more).
void sendCharacter(core::Station& st, KeyingEngine& engine);
/// Consumes a prosign marker and two characters and keys them as one character.
void sendProsign(core::Station& st, KeyingEngine& engine);
/// The F1 handler: discards waiting keys, empties the text, releases the key line.
void abortSending(core::Station& st);

}  // namespace velkar::morse
