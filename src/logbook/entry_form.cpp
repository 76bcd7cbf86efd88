// STUB: replaced by the logbook work.
#include "logbook/entry_form.h"
namespace velkar::logbook {
void logQso(core::Station&) {}
}  // namespace velkar::logbook
