// The editors of the stored texts: the custom CQ (one typed line) and the two memories
// (typed key by key in the text window).
#pragma once
#include "core/station.h"

namespace velkar::morse {

/// The custom CQ screen; returns Redraw.
core::After editCustomCq(core::Station& st);
/// The memory editor for memory 1 or 2; the caller redraws the main screen.
void editMemory(core::Station& st, int memory);

}  // namespace velkar::morse
