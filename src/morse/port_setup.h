// Bringing a port into use: the key line up and the control register read back, so the
// receive sampler knows the two readings of its input bit.
#pragma once
#include "core/station.h"

namespace velkar::morse {

/// Writes the key line up (through the keying engine), writes 0 to the control register and derives
/// controlBit0Clear and controlBit0Set from the reading.
void preparePort(core::Station& st);

}  // namespace velkar::morse
