// Moving contacts between the station log and ADIF files: the whole log exported as
// one .adi text, and ADIF records appended to the log as station records, skipping
// contacts the log already holds.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace velkar::adif {

struct ExportResult {
  std::string text;  // the whole .adi file
  long records = 0;
  std::vector<std::string> problems;  // "record 12: date \"?\" ..." what was left out
};
/// Exports the log at `logPath`; `createdTimestamp` is "YYYYMMDD HHMMSS" (UTC). A
/// `stationCall` (the station's own call) goes into every record as STATION_CALLSIGN and
/// OPERATOR. Throws Fault when the log is missing or ends inside a record; nothing is
/// produced then.
ExportResult exportLog(const std::string& logPath, const std::string& createdTimestamp,
                       const std::string& stationCall = "");
/// The station's own call as cw.dat at `configPath` holds it, blanks trimmed; "" when
/// it holds none ("" or EMPTY) or there is no cw.dat. Throws Fault when cw.dat is bad.
std::string stationCallOf(const std::string& configPath);

struct ImportResult {
  long records = 0;        // ADIF records read
  long imported = 0;       // appended to the log
  long duplicates = 0;     // already in the log (or earlier in the file)
  long withoutCall = 0;    // records that name no station, skipped
  long fieldsDropped = 0;  // fields the station does not keep
  std::map<std::string, long> droppedByName;
  std::vector<std::string> problems;  // "record 3 (line 9): ..." values kept as text
};
/// Appends the records of the ADIF file to the log at `logPath`, with the separator line
/// of the log's last record: the old log and the new records are written to a new file
/// that is renamed into place, so the log is the old one or the whole new one. Throws Fault when the log
/// is missing or ends inside a record (nothing is written then), when the ADIF file
/// cannot be opened or holds no ADIF tag at all, or when the log cannot be written.
ImportResult importAdif(const std::string& adifPath, const std::string& logPath);

/// The fault for an input that holds no ADIF tag.
inline constexpr const char* kNoAdifData = "No ADIF data";

}  // namespace velkar::adif
