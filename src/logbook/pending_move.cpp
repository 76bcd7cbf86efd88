// The note holds three things, one per line and then the bytes: log.dat's length before
// the append, 1 when temp.dat goes away (0 when a new one replaces it), and exactly what
// the append adds to log.dat.
//
//   note written --> log.dat appended, synced --> temp.dat replaced (or deleted) --> note deleted
//
// A crash before the append is complete leaves log.dat as it was, or ending in a prefix
// of the record, which the note tells apart from anything else; after it, the record is
// in log.dat and only the temp.dat step is left to do.
#include "logbook/pending_move.h"

#include <cstdlib>
#include <string>

#include "core/fault.h"
#include "logbook/log_file.h"

namespace velkar::logbook {

namespace {

void writeRecords(core::TextFileWriter& out, const std::vector<core::LogRecord>& pending, size_t from) {
  for (size_t i = from; i < pending.size(); ++i) writeRecord(out, pending[i]);
}

void writeNote(off_t before, bool pendingGoes, const std::string& landing) {
  // It holds a record: as private or as shared as the pending file.
  core::replaceFile(
      kMoveNote,
      [&](core::TextFileWriter& out) {
        out.writeLine(std::to_string(before));
        out.writeLine(pendingGoes ? "1" : "0");
        out.write(landing);
      },
      kPendingFile);
}

// Appends, then puts temp.dat right with `finish`; undoes the append when that fails.
void appendThen(core::TextFileWriter& out, const core::LogRecord& saved, off_t before,
                const std::function<void()>& finish) {
  try {
    writeRecord(out, saved);
    out.commit();  // cut back by itself on a fault
  } catch (const core::Fault&) {
    core::deleteFile(kMoveNote);
    throw;
  }
  try {
    finish();
  } catch (const core::Fault&) {
    try {
      out.cutBackTo(before);
      core::deleteFile(kMoveNote);
    } catch (const core::Fault&) {
      // The note stays: the next start finds the record in log.dat and finishes the move.
    }
    throw;
  }
  core::deleteFile(kMoveNote);
}

}  // namespace

void clearPending() {
  // A link to a pending file kept elsewhere stays a link: its target is emptied instead.
  if (core::linkTarget(kPendingFile) == kPendingFile) core::deleteFile(kPendingFile);
  else core::replaceFile(kPendingFile, [](core::TextFileWriter&) {});
}

void keepPending(const std::vector<core::LogRecord>& pending, size_t from) {
  if (from >= pending.size()) {
    clearPending();
    return;
  }
  core::replaceFile(kPendingFile, [&](core::TextFileWriter& out) { writeRecords(out, pending, from); });
}

void moveToLog(core::TextFileWriter& out, const core::LogRecord& saved, const std::vector<core::LogRecord>& pending,
               size_t from) {
  const off_t before = out.committedLength();
  const std::string landing = (out.lineEndDue() ? "\r\n" : "") + recordText(saved);
  if (from >= pending.size()) {
    writeNote(before, true, landing);
    appendThen(out, saved, before, [] { clearPending(); });
    return;
  }
  core::NewFile rest(kPendingFile);
  writeRecords(rest.out(), pending, from);
  rest.installWith([&](const std::string& scratch) {
    writeNote(before, false, landing);
    appendThen(out, saved, before, [&] { core::renameInto(scratch, rest.target(), kPendingFile); });
  });
}

void finishInterruptedMove() {
  if (!core::fileExists(kMoveNote)) return;
  const std::string note = core::readFileFrom(kMoveNote, 0);
  const size_t first = note.find("\r\n");
  const size_t second = first == std::string::npos ? first : note.find("\r\n", first + 2);
  if (second == std::string::npos) {
    // Notes are replaced whole, so this is not one of ours: leave everything as it is.
    throw core::Fault("Unreadable note of a move to the log", kMoveNote);
  }
  const long long before = std::atoll(note.substr(0, first).c_str());
  const bool pendingGoes = note.compare(first + 2, second - first - 2, "1") == 0;
  const std::string landing = note.substr(second + 2);

  const std::string after = core::readFileFrom(kLogFile, before);
  const std::string scratch = core::scratchPathOf(kPendingFile);
  if (after.compare(0, landing.size(), landing) == 0) {
    // The record is in log.dat: temp.dat loses it now.
    if (pendingGoes) clearPending();
    else if (core::fileExists(scratch)) core::renameInto(scratch, core::linkTarget(kPendingFile), kPendingFile);
  } else {
    // Not in log.dat, or only its beginning: log.dat goes back to where it ended.
    if (!after.empty() && after.size() < landing.size() && landing.compare(0, after.size(), after) == 0) {
      core::TextFileWriter log(kLogFile, core::TextFileWriter::Mode::Append);
      log.cutBackTo(before);
      log.close();
    }
    core::deleteFile(scratch);
  }
  core::deleteFile(kMoveNote);
}

}  // namespace velkar::logbook
