// Checking the station's log files (log.dat, temp.dat, log.old) the way the station
// reads them, and salvaging a log.dat that ends inside a record: the whole records
// stay, the cut-off tail and a copy of the original are kept beside it.
#pragma once
#include <string>
#include <vector>

namespace velkar::logbook {

/// What one file in the log format holds, and its first fault.
struct FileCheck {
  std::string path;
  bool present = false;
  long records = 0;          // whole records read
  long questionFields = 0;   // fields 1-10 holding "?"
  long questionRecords = 0;  // records with at least one such field
  std::string fault;         // the first fault; "" for a sound file
  long faultRecord = 0;      // its record, counted from 1
  long faultLine = 0;        // the line that record starts on
  bool cutOff = false;       // the file ends inside a record (the first fault or a later one)
  long cutRecord = 0;        // that record, counted from 1
  long cutLine = 0;          // the line it starts on
  long cutLines = 0;         // the lines of it the file holds
  long long wholeEnd = 0;    // the byte where the whole records before it end
  bool cutAtEnd = false;     // the first fault is that cut-off, with no stray double quote
};

/// Reads a log-format file with the station's reader; a missing file is not present.
FileCheck checkLogFile(const std::string& path);

struct CheckReport {
  FileCheck log;      // log.dat
  FileCheck pending;  // temp.dat: its records are the pending QSOs
  FileCheck old;      // log.old
  /// log.dat is there and no file has a fault.
  bool sound() const;
};

/// Checks the three files of the station directory `dir`.
CheckReport checkStation(const std::string& dir);
/// The report as lines for the operator.
std::vector<std::string> describe(const CheckReport& report);

struct SalvageResult {
  enum class Outcome { NothingToDo, Salvaged, Refused } outcome = Outcome::NothingToDo;
  long kept = 0;        // whole records left in log.dat
  long tailItems = 0;   // lines of the cut-off record moved to log.dat.partial
  std::string message;  // what was done, or why not
};

/// When log.dat in `dir` ends inside a record: copies it to log.dat.bak, writes the
/// cut-off tail to log.dat.partial and replaces log.dat by its whole records, each file
/// written beside and renamed into place. Refuses, changing nothing, when the log has a
/// fault before its end (a double quote not closed, lines out of step: whole records
/// would be set aside) or when log.dat.bak or log.dat.partial exist already. Throws
/// Fault when log.dat is missing or a file cannot be written.
SalvageResult salvageLog(const std::string& dir);

}  // namespace velkar::logbook
