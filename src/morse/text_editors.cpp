// STUB: replaced by the settings work.
#include "morse/text_editors.h"
namespace velkar::morse {
core::After editCustomCq(core::Station&) { return core::After::Stay; }
void editMemory(core::Station&, int) {}
}  // namespace velkar::morse
