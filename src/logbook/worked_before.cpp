// STUB: replaced by the logbook work.
#include "logbook/worked_before.h"
namespace velkar::logbook {
void workedBeforeCheck(core::Station& st) { st.state.callCheckPending = 0; }
}  // namespace velkar::logbook
