// STUB: replaced by the transmitter work.
#include "core/calibration.h"
namespace velkar::core {
void calibrate(Station&) {}
}  // namespace velkar::core
