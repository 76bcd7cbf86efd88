// F9 on the station: receive from the source the station was started with (the port's key
// line, a replayed key line, or audio), with the settings of the moment.
#pragma once
#include "core/station.h"
#include "receive/sampler.h"

namespace velkar::screen {

/// Receives into the text window until a key is pressed (the key is consumed); `observer`
/// is told of what is printed after the banner.
void receiveMorse(core::Station& st, const receive::PrintObserver& observer = {});

}  // namespace velkar::screen
