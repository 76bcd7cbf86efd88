// The three searches of the log menu (by call, by eight criteria, DX stations) and the
// routines other log commands share: the record display, the criteria prompts and the
// match test. Criteria live in searchCriteria for the whole run; "" matches any value.
// Every record read carries its separator line on to the next new record.
#pragma once
#include <string>

#include "core/station.h"
#include "platform/terminal/keys.h"

namespace velkar::logbook {

/// Shows `record` on a cleared screen. With `waitForKey` waits for a key, clears the
/// screen and returns the key upper-cased (Q means quit, any other next); without it
/// returns no key at once, leaving the record on the screen.
platform::Key showRecord(core::Station& st, const core::LogRecord& record, bool waitForKey);
/// Asks the criteria on a cleared screen and clears it again: all eight in the search
/// form, only band, mode and the three flags in the tally form.
void askCriteria(core::Station& st, bool tallyForm);
/// True when `record` passes every criterion that applies (the tally form ignores date,
/// call and state); an empty criterion passes any value.
bool recordMatches(const core::SearchCriteria& criteria, const core::LogRecord& record, bool tallyForm);

/// Log menu S: asks for calls until an empty answer and shows each record of that call.
void simpleCallSearch(core::Station& st);
/// Log menu C: asks the criteria and shows each matching record.
void complexSearch(core::Station& st);
/// Log menu D: shows each record whose state is longer than two characters.
void dxSearch(core::Station& st);

}  // namespace velkar::logbook
