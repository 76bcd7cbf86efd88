// Element timing and keying. Every duration is a count of delay iterations of the Pacer;
// delayCount iterations make one second of sending. Counts are single precision.
#pragma once
#include <string>

#include "core/station.h"
#include "morse/keying_engine.h"

namespace velkar::morse {

/// What the keying engine keys with under the settings of the moment: the element
/// lengths from speed, weight and delayCount, the port's key line, the sidetone.
KeyingSetup keyingOf(const core::ProgramState& state);
/// Clamps x to 5..60 and rounds half up into speedWpm.
void setSpeed(core::Station& st, double x);
/// One dit or dah with its element gap: tone on, key down, hold, key up, tone off, gap.
void sendDit(core::Station& st);
void sendDah(core::Station& st);
/// Keys every symbol ("." a dit, anything else a dah), then the character gap, through
/// `engine`; a stop (Ctrl+Z) drops the rest of the character.
void sendPattern(core::Station& st, KeyingEngine& engine, const std::string& pattern);
/// The same under the settings of the moment.
void sendPattern(core::Station& st, const std::string& pattern);

}  // namespace velkar::morse
