// Export and import. Both read the log with the station's own reader first, so a log
// that the station could not read is never exported in part nor appended to.
#include "adif/log_transfer.h"

#include <cstdio>
#include <memory>
#include <unordered_set>

#include "adif/adif_reader.h"
#include "adif/adif_writer.h"
#include "adif/mapping.h"
#include "core/config_file.h"
#include "core/fault.h"
#include "core/item_reader.h"
#include "core/text.h"
#include "core/text_file.h"
#include "logbook/log_file.h"

namespace velkar::adif {

namespace {

std::string where(long number, long line) {
  return "record " + std::to_string(number) + " (line " + std::to_string(line) + ")";
}

}  // namespace

ExportResult exportLog(const std::string& logPath, const std::string& createdTimestamp,
                       const std::string& stationCall) {
  ExportResult out;
  out.text = headerText(createdTimestamp);
  core::ItemReader in(logPath);
  core::LogRecord record;
  while (!in.atEnd()) {
    logbook::readRecord(in, record);
    ++out.records;
    ExportedRecord ex = toAdif(record);
    if (!stationCall.empty()) {
      ex.fields.push_back({"STATION_CALLSIGN", "", stationCall});
      ex.fields.push_back({"OPERATOR", "", stationCall});
    }
    appendRecord(out.text, ex.fields);
    for (const std::string& p : ex.problems) out.problems.push_back("record " + std::to_string(out.records) + ": " + p);
  }
  return out;
}

std::string stationCallOf(const std::string& configPath) {
  if (!core::fileExists(configPath)) return "";
  const std::string call = core::upperCase(core::trimmed(core::readConfig(configPath).myCall));
  return call == "EMPTY" ? "" : call;
}

ImportResult importAdif(const std::string& adifPath, const std::string& logPath) {
  ImportResult result;

  // What the log holds already, read whole before anything is written.
  std::unordered_set<std::string> known;
  std::string separatorLine;
  {
    core::ItemReader log(logPath);
    core::LogRecord record;
    while (!log.atEnd()) {
      logbook::readRecord(log, record);
      known.insert(contactKey(record));
      separatorLine = record.separatorLine;
    }
  }

  AdifReader in(adifPath);
  Record adif;
  // The new log is built beside the old one and renamed into place, so an import that
  // is stopped at any moment leaves the old log or the new one.
  std::unique_ptr<core::NewFile> fresh;
  while (in.next(adif)) {
    ++result.records;
    const std::string at = where(result.records, adif.line);
    if (!adif.ended) result.problems.push_back(at + ": the file ends before its <EOR>; read as far as it goes");
    ImportedRecord mapped = fromAdif(adif, separatorLine);
    for (const std::string& p : mapped.problems) result.problems.push_back(at + ": " + p);
    if (!mapped.hasCall) {
      ++result.withoutCall;
      result.problems.push_back(at + ": no CALL; skipped");
      continue;
    }
    if (!known.insert(contactKey(mapped.record)).second) {
      ++result.duplicates;
      continue;
    }
    for (const std::string& name : mapped.dropped) ++result.droppedByName[name];
    result.fieldsDropped += static_cast<long>(mapped.dropped.size());
    if (!fresh) {
      fresh = std::make_unique<core::NewFile>(logPath);
      core::copyFileInto(logPath, fresh->out(), true);
    }
    logbook::writeRecord(fresh->out(), mapped.record);
    ++result.imported;
  }
  if (!in.sawTag()) throw core::Fault(kNoAdifData, adifPath);
  if (in.clippedFields() > 0)
    result.problems.push_back(std::to_string(in.clippedFields()) + " values longer than " +
                              std::to_string(AdifReader::kMaxValueBytes) + " bytes were cut short");
  if (in.skippedFields() > 0)
    result.problems.push_back(std::to_string(in.skippedFields()) + " fields beyond the size of a record were skipped");
  if (fresh) fresh->install();
  return result;
}

}  // namespace velkar::adif
