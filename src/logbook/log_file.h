// The log files (log.dat, temp.dat, log.old): records of fourteen lines each, CR LF,
// no header. Records go through one buffer, currentRecord; readers test for the end
// of the file before each readRecord.
#pragma once
#include <string>

#include "core/item_reader.h"
#include "core/text_file.h"
#include "logbook/log_record.h"

namespace velkar::logbook {

inline constexpr const char* kLogFile = "log.dat";
inline constexpr const char* kPendingFile = "temp.dat";
inline constexpr const char* kOldLogFile = "log.old";

/// Reads the next record (fourteen items); throws Fault "Input past end of file" when
/// the file ends inside it.
void readRecord(core::ItemReader& in, LogRecord& record);
/// Writes the record as fourteen lines in one piece.
void writeRecord(core::TextFileWriter& out, const LogRecord& record);
/// The fourteen lines of a record as written to a file.
std::string recordText(const LogRecord& record);
/// A field as it is stored: unchanged, except that a text which would not read back as
/// the same one item (a comma, a leading double quote) is written between double quotes
/// with any double quote in it turned into an apostrophe.
std::string storedField(const std::string& field);

}  // namespace velkar::logbook
