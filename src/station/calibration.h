// The delay-loop calibration: sends PARIS at 30 WPM to the status register (the
// transmitter stays unkeyed) and corrects delayCount until a run takes 2 s within 2 %.
#pragma once
#include "core/station.h"

namespace velkar::station {

/// Runs the calibration; returns with the new delayCount, the other settings untouched.
void calibrate(core::Station& st);

}  // namespace velkar::station
