// What the log's text screens share: letters compared upper-cased, single keys read
// straight from the key queue (no clock line, no blanker), typed answers upper-cased.
#pragma once
#include <string>

#include "core/station.h"
#include "core/text.h"
#include "platform/terminal/keys.h"

namespace velkar::logbook {

using core::upperCase;
/// Waits for one key and returns it with a letter upper-cased.
platform::Key waitUpperKey(core::Station& st);
/// Line entry with `prompt` (the console adds "? "), the answer upper-cased.
std::string askUpper(core::Station& st, const std::string& prompt);

}  // namespace velkar::logbook
