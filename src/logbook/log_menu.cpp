// STUB: replaced by the logbook work.
#include "logbook/log_menu.h"
namespace velkar::logbook {
core::After logMenu(core::Station&) { return core::After::Redraw; }
}  // namespace velkar::logbook
