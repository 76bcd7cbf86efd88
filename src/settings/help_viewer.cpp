// STUB: replaced by the settings work.
#include "settings/help_viewer.h"
namespace velkar::settings {
core::After showHelp(core::Station&) { return core::After::Stay; }
}  // namespace velkar::settings
