// The messages of F2 to F8, in keyboard mode and typed ahead while sending, and the
// automatic repetition of CQ calls with the argument AUTO.
#pragma once
#include <string>

#include "core/station.h"
#include "platform/terminal/keys.h"

namespace velkar::morse {

/// The text keyboard mode sends for function key F2..F8 (`function` 2 to 8).
std::string cannedMessageText(const core::ProgramState& state, int function);
/// What keyboard mode shows instead of sending F2, F4, F5 or F6 while the own call is not
/// set (they would go out as "CQ CQ CQ DE K"); "" when the message may go. F3 sends the
/// operator's own custom CQ, which holds whatever call they wrote into it.
std::string missingCallNote(const core::ProgramState& state, int function);
/// Builds the message for F2..F8, sends it, and for F2 and F3 runs autoRepeat.
void sendCannedMessage(core::Station& st, int function);
/// The text an extended key typed ahead during sending adds to sendBuffer.
std::string expandFunctionKey(const core::ProgramState& state, platform::Key key);
/// With AUTO: counts down 30 seconds and calls again, until a key is pressed.
void autoRepeat(core::Station& st, int function);

}  // namespace velkar::morse
