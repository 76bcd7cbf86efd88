// Moving a completed pending QSO from temp.dat into log.dat as one step that a crash
// cannot split. Before anything changes, a note (temp.dat.moving) says where in log.dat
// the record lands and what it is; temp.dat without it is written beside and renamed in
// after the append. A note left by a crash is finished (the record is in log.dat: the new
// temp.dat goes in) or undone (it is not, or only in part: log.dat is cut back, temp.dat
// stays) at the next start and before the next Update Log File.
#pragma once
#include <cstddef>
#include <vector>

#include "core/log_record.h"
#include "core/text_file.h"

namespace velkar::logbook {

inline constexpr const char* kMoveNote = "temp.dat.moving";

/// Appends `saved` to log.dat through `out` and leaves pending[from...] in temp.dat (none
/// left: see clearPending). On a fault log.dat and temp.dat are as before and the
/// fault is thrown.
void moveToLog(core::TextFileWriter& out, const core::LogRecord& saved, const std::vector<core::LogRecord>& pending,
               size_t from);
/// No pending QSO is left: temp.dat goes away, or, when it is a symlink, its target is
/// emptied, so that the link stays a link.
void clearPending();
/// Leaves pending[from...] in temp.dat, replaced whole (none left: see clearPending).
void keepPending(const std::vector<core::LogRecord>& pending, size_t from);
/// Finishes or undoes a move a crash interrupted; nothing when there is no note.
void finishInterruptedMove();

}  // namespace velkar::logbook
