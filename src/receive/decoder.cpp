// STUB: replaced by the receive work.
#include "receive/decoder.h"
namespace velkar::receive {
char decodePattern(const std::string&) { return '*'; }
void decodeCharacter(core::Station&, const std::string&) {}
}  // namespace velkar::receive
