// Reading and writing log records.
#include "logbook/log_file.h"

namespace velkar::logbook {

void readRecord(core::ItemReader& in, LogRecord& record) {
  for (std::string* line : record.lines()) *line = in.readText();
}

std::string storedField(const std::string& field) {
  const bool plain = field.empty() ||
                     (field.find(',') == std::string::npos && field.find_first_of("\r\n") == std::string::npos &&
                      field.front() != '"' && field.front() != ' ' && field.front() != '\t' && field.back() != ' ');
  if (plain) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') c = '\'';
    if (c == '\r' || c == '\n') c = ' ';
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string recordText(const LogRecord& record) {
  std::string text;
  for (const std::string* line : record.lines()) {
    text += storedField(*line);
    text += "\r\n";
  }
  return text;
}

void writeRecord(core::TextFileWriter& out, const LogRecord& record) {
  out.write(recordText(record));
  out.flush();
}

}  // namespace velkar::logbook
