// STUB: replaced by the transmitter work.
#include "morse/sender.h"
namespace velkar::morse {
void sendText(core::Station& st) { st.state.sendBuffer.clear(); }
void sendCharacter(core::Station&) {}
void sendProsign(core::Station&) {}
void abortSending(core::Station&) {}
}  // namespace velkar::morse
