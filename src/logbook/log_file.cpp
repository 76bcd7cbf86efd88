// Reading and writing log records through the item reader and the text file writer.
#include "logbook/log_file.h"

#include "core/fault.h"

namespace velkar::logbook {

namespace {
bool storesPlain(const std::string& field) {
  if (field.empty()) return true;
  if (field.front() == '"' || field.front() == ' ' || field.front() == '\t' || field.back() == ' ') return false;
  return field.find_first_of(",\r\n") == std::string::npos;
}
}  // namespace

void readRecord(core::ItemReader& in, LogRecord& record) {
  const long start = in.line();
  try {
    for (std::string* line : record.lines()) *line = in.readText();
  } catch (const core::Fault& f) {
    // A quote that ran to the end of the file names its own line.
    if (f.fault() != core::kInputPastEnd || in.openQuoteLine() > 0) throw;
    throw core::Fault(core::kInputPastEnd, in.name(),
                      core::lineReason(start) + ": the record that starts there is cut off");
  }
}

bool nextRecord(core::ItemReader& in, LogRecord& record) {
  if (in.atEnd()) return false;
  readRecord(in, record);
  return true;
}

bool nextRecord(core::ItemReader& in, LogRecord& record, std::string& carriedSeparator) {
  if (!nextRecord(in, record)) return false;
  carriedSeparator = record.separatorLine;
  return true;
}

std::string storedField(const std::string& field) {
  if (storesPlain(field)) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') c = '\'';
    if (c == '\r' || c == '\n') c = ' ';
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

void appendRecordText(std::string& text, const LogRecord& record) {
  for (const std::string* line : record.lines()) {
    if (storesPlain(*line)) text += *line;
    else text += storedField(*line);
    text += "\r\n";
  }
}

std::string recordText(const LogRecord& record) {
  std::string text;
  appendRecordText(text, record);
  return text;
}

void writeRecord(core::TextFileWriter& out, const LogRecord& record) {
  // One buffer reused across records keeps a rewrite of a large log free of allocations.
  thread_local std::string text;
  text.clear();
  appendRecordText(text, record);
  out.write(text);
}

LoggedCalls readLoggedCalls(const std::string& logPath) {
  LoggedCalls out;
  core::ItemReader in(logPath);
  while (!in.atEnd()) {
    readRecord(in, out.last);
    out.calls.push_back(out.last.call);
  }
  return out;
}

}  // namespace velkar::logbook
