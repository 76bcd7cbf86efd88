// The editors behind the setting cells of the main menu. Each returns Redraw.
#pragma once
#include <string>

#include "core/station.h"

namespace velkar::settings {

core::After editMyCall(core::Station& st);
core::After editWorkedCall(core::Station& st);
core::After selectPort(core::Station& st);
core::After toggleSidetone(core::Station& st);
core::After editSidetoneHz(core::Station& st);
core::After editSpeed(core::Station& st);
core::After editWeight(core::Station& st);
/// The display form of a weight factor: 0.5 gives "0.5", 1 gives "1".
std::string weightTextFor(double weightFactor);

}  // namespace velkar::settings
