// The log files (log.dat, temp.dat, log.old): records of fourteen lines each, CR LF,
// no header, no count. Every reader tests for the end of the file before each record,
// so an empty file gives no record and the last record is read whole before the end.
#pragma once
#include <string>
#include <vector>

#include "core/item_reader.h"
#include "core/log_record.h"
#include "core/text_file.h"

namespace velkar::logbook {

// The logbook reads and writes the station's log records.
using core::LogRecord;
using core::SearchCriteria;

inline constexpr const char* kLogFile = "log.dat";
inline constexpr const char* kPendingFile = "temp.dat";
inline constexpr const char* kOldLogFile = "log.old";
/// Where the cut-off tail of a temp.dat that ends inside a record is kept.
inline constexpr const char* kPendingPartialFile = "temp.dat.partial";

/// Reads the next record (fourteen items); throws Fault "Input past end of file" when
/// the file ends inside it.
void readRecord(core::ItemReader& in, LogRecord& record);
/// Reads the next record into `record` and returns true, or returns false at the end of the file.
bool nextRecord(core::ItemReader& in, LogRecord& record);
/// The same; the separator line of a record read is noted in `carriedSeparator`, the one
/// the next new record takes.
bool nextRecord(core::ItemReader& in, LogRecord& record, std::string& carriedSeparator);
/// What one streamed pass over a log gives: its calls in file order and the last record.
struct LoggedCalls {
  std::vector<std::string> calls;
  LogRecord last;  // as read; a fresh record when the log is empty
};
/// Reads every record of `logPath` as the station reads its log (a fault stops it).
LoggedCalls readLoggedCalls(const std::string& logPath);
/// Queues the record's fourteen lines as one piece: the writer only ever passes whole
/// records to the file. Flush or close the writer to put it on disk.
void writeRecord(core::TextFileWriter& out, const LogRecord& record);
/// Appends the fourteen lines of a record, as written to a file, to `text`.
void appendRecordText(std::string& text, const LogRecord& record);
/// The fourteen lines of a record as written to a file.
std::string recordText(const LogRecord& record);
/// A field as it is stored: unchanged, except that a text which would not read back as
/// the same one item (a comma, blanks at an end, a leading double quote or tab) is
/// written between double quotes, with any double quote in it turned into an apostrophe
/// and any line break into a blank, so that it always reads back as one item.
std::string storedField(const std::string& field);

}  // namespace velkar::logbook
