// STUB: replaced by the settings work.
#include "settings/editors.h"
namespace velkar::settings {
core::After editMyCall(core::Station&) { return core::After::Stay; }
core::After editWorkedCall(core::Station&) { return core::After::Stay; }
core::After selectPort(core::Station&) { return core::After::Stay; }
core::After toggleSidetone(core::Station&) { return core::After::Stay; }
core::After editSidetoneHz(core::Station&) { return core::After::Stay; }
core::After editSpeed(core::Station&) { return core::After::Stay; }
core::After editWeight(core::Station&) { return core::After::Stay; }
std::string weightTextFor(double) { return "1"; }
}  // namespace velkar::settings
