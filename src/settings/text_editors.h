// The editors of the stored texts: the custom CQ (one typed line) and the two memories
// (typed key by key in the text window). The texts reach cw.dat only by SAVE.
#pragma once
#include "core/station.h"

namespace velkar::settings {

/// The custom CQ screen: C clears, Q keeps, any other entry (the empty one too) replaces;
/// returns Redraw.
core::After editCustomCq(core::Station& st);
/// The memory editor for memory 1 or 2: "*" clears, an extended key (F1) stores what was
/// typed, if anything; returns Redraw.
core::After editMemory(core::Station& st, int memory);

}  // namespace velkar::settings
