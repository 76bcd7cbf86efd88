// The miscellaneous options screen: tune the transmitter, the logbook, recalibration.
#pragma once
#include "core/station.h"

namespace velkar::settings {

core::After showOptions(core::Station& st);
/// Keys the transmitter until any key; no sidetone, no time limit.
core::After tuneTransmitter(core::Station& st);

}  // namespace velkar::settings
