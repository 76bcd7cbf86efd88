// QSL confirmation: every record of a call is offered to be marked QSL sent or received,
// and a log with any mark is written anew. The new log is built in a scratch file of its
// own (temp.dat holds pending QSOs and is never touched here); log.old keeps the log as
// it was before the last change, and log.dat is complete, old or new, at every moment.
#pragma once
#include <functional>
#include <string>

#include "core/station.h"

namespace velkar::logbook {

/// The new log while it is written (beside log.dat's target when log.dat is a symlink).
inline constexpr const char* kScratchFile = "log.dat.new";

/// Log menu Q: asks for calls until Q; offers each record of the call with S, R and K,
/// and replaces the log when any record was marked.
void qslConfirmation(core::Station& st);
/// Puts the complete, synced log in `scratch` in place of log.dat: log.dat becomes
/// log.old (an earlier one is replaced), then `scratch` is renamed over log.dat's target.
/// `afterStep`, when given, runs after each file step (a test can stop the work there).
void installNewLog(const std::string& scratch, const std::function<void()>& afterStep = {});

}  // namespace velkar::logbook
