// The miscellaneous options screen: tune the transmitter, the logbook, recalibration.
#pragma once
#include "core/station.h"

namespace velkar::settings {

/// T tunes, L opens the logbook, C asks for the calibration afresh (Recalibrate), Q goes
/// back; other keys are ignored.
core::After showOptions(core::Station& st);
/// Keys the transmitter until any key; no sidetone, no time limit; released on every way out.
core::After tuneTransmitter(core::Station& st);

}  // namespace velkar::settings
