// The entry form and the commands that put records into the log: Add Entry, Log QSO
// (keyboard mode's note of the contact being worked, kept in temp.dat as a pending QSO)
// and Update Log File (each pending QSO completed through the form into log.dat).
#pragma once
#include <functional>

#include "core/station.h"
#include "core/text_file.h"

namespace velkar::logbook {

/// Edits `record`: asks every field holding "?" in turn, then takes item keys until 0
/// (writes the record to `out`, committed, and returns true) or Q (returns false).
bool editRecord(core::Station& st, core::LogRecord& record, core::TextFileWriter& out);
/// The same form; on 0 `save` puts the record where it belongs.
bool editRecord(core::Station& st, core::LogRecord& record, const std::function<void()>& save);
/// Log menu A: adds contacts through the form while the operator answers Y.
void addEntry(core::Station& st);
/// F12 or "+" in keyboard mode: appends the contact being worked to temp.dat, on disk
/// when it returns; nothing when no station is worked. Shows and sounds nothing.
void logQso(core::Station& st);
/// Log menu U: offers each pending QSO of temp.dat in the form, appends the saved ones to
/// log.dat, notes the last call in CallLookup and deletes temp.dat. Each QSO leaves
/// temp.dat as soon as it is saved or dropped, so an interrupted update offers only the
/// ones not yet done; a cut-off tail of temp.dat is kept in temp.dat.partial.
void updateLogFile(core::Station& st);

}  // namespace velkar::logbook
