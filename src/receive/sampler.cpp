// STUB: replaced by the receive work.
#include "receive/sampler.h"
namespace velkar::receive {
void receiveMorse(core::Station&) {}
}  // namespace velkar::receive
