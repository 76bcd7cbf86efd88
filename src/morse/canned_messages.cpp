// STUB: replaced by the transmitter work.
#include "morse/canned_messages.h"
namespace velkar::morse {
std::string cannedMessageText(const core::ProgramState&, const std::string&) { return ""; }
void sendCannedMessage(core::Station&, const std::string&) {}
std::string expandFunctionKey(const core::ProgramState&, const std::string&) { return ""; }
void autoRepeat(core::Station&, const std::string&) {}
}  // namespace velkar::morse
