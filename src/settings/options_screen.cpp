// STUB: replaced by the settings work.
#include "settings/options_screen.h"
namespace velkar::settings {
core::After showOptions(core::Station&) { return core::After::Stay; }
core::After tuneTransmitter(core::Station&) { return core::After::Stay; }
}  // namespace velkar::settings
