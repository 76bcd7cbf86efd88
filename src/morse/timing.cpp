// STUB: replaced by the transmitter work.
#include "morse/timing.h"
namespace velkar::morse {
void computeTiming(core::ProgramState&) {}
void setSpeed(core::Station&, double) {}
void delayLoop(core::Station&, double) {}
void sendDit(core::Station&) {}
void sendDah(core::Station&) {}
void sendPattern(core::Station&, const std::string&) {}
void characterGap(core::Station&) {}
void wordGap(core::Station&) {}
}  // namespace velkar::morse
