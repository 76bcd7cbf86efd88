// The log check. Counting, faults and the byte where the last whole record ends come
// from the station's own reader, which streams the file: a log of any size is checked
// in the same small memory. The salvaged log is read back before it replaces log.dat.
#include "logbook/log_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/fault.h"
#include "core/item_reader.h"
#include "core/text_file.h"
#include "logbook/log_file.h"

namespace velkar::logbook {

namespace {

constexpr const char* kFieldNames[core::LogRecord::kLines] = {
    "date", "time",  "band",  "mode",      "call",    "name",        "report",
    "town", "state", "notes", "twoWayQrp", "qslSent", "qslReceived", "separatorLine"};

std::string joinPath(const std::string& dir, const char* name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What in one record shows that the file is damaged, or "". `lines` holds the line each
// field starts on.
std::string recordFault(const core::LogRecord& r, const long* lines) {
  const auto fields = r.lines();
  for (int i = 0; i < core::LogRecord::kLines; ++i) {
    // Only a double quote at the start of a field makes an item run over lines.
    const std::string& f = *fields[i];
    if (f.find_first_of("\r\n") != std::string::npos) {
      const long closed = lines[i] + static_cast<long>(std::count(f.begin(), f.end(), '\n'));
      return "a double quote opened at line " + std::to_string(lines[i]) + " (" + kFieldNames[i] +
             ") is closed only at line " + std::to_string(closed);
    }
  }
  for (int i = 10; i < 13; ++i) {
    if (*fields[i] != "YES" && *fields[i] != "NO")
      return std::string(kFieldNames[i]) + " at line " + std::to_string(lines[i]) + " holds \"" + *fields[i] +
             "\", not YES or NO: the lines are out of step";
  }
  return "";
}

// True when `path` holds exactly the bytes of `source` from `begin` to `end` (-1 its end).
bool holdsCopyOf(const std::string& path, const std::string& source, long long begin, long long end) {
  const int a = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int b = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = a >= 0 && b >= 0;
  char x[1 << 15], y[1 << 15];
  for (off_t at = 0; same;) {
    size_t want = sizeof x;
    if (end >= 0) want = static_cast<size_t>(std::min<long long>(want, end - begin - at));
    const ssize_t n = ::pread(a, x, sizeof x, at);
    const ssize_t m = want == 0 ? 0 : ::pread(b, y, want, begin + at);
    if (n < 0 || m < 0 || n != m) same = false;
    else if (n == 0) break;
    else same = std::memcmp(x, y, static_cast<size_t>(n)) == 0;
    at += n;
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  return same;
}

}  // namespace

FileCheck checkLogFile(const std::string& path) {
  FileCheck c;
  c.path = path;
  if (!core::fileExists(path)) return c;
  c.present = true;
  core::ItemReader in(path);
  core::LogRecord r;
  long lines[core::LogRecord::kLines] = {};
  while (!in.atEnd()) {
    const long start = in.line();
    const long long startOffset = in.offset();
    int read = 0;
    try {
      for (std::string* field : r.lines()) {
        lines[read] = in.line();
        *field = in.readText();
        ++read;
      }
    } catch (const core::Fault& f) {
      const bool pastEnd = f.fault() == core::kInputPastEnd;
      if (!pastEnd && f.fault() != core::kLineTooLong) throw;
      if (pastEnd) {
        c.cutOff = true;
        c.cutRecord = c.records + 1;
        c.cutLine = start;
        c.wholeEnd = startOffset;
        c.cutLines = read;
      }
      if (c.fault.empty()) {
        const long quote = in.openQuoteLine();
        if (quote > 0) {
          int field = pastEnd ? read - 1 : read;
          while (field > 0 && lines[field] > quote) --field;
          c.fault =
              "a double quote opened at line " + std::to_string(quote) + " (" + kFieldNames[field] + ") is not closed";
          // A quoted field cut off on its own line is a record cut off at the end, as any
          // other cut; a quote whose text runs on over line ends has swallowed records.
          c.cutAtEnd = pastEnd && in.line() == quote;
        } else if (!pastEnd) {
          c.fault = "line " + std::to_string(lines[read]) + " is longer than " +
                    std::to_string(core::ItemReader::kMaxItemBytes) + " bytes";
        } else {
          c.fault = "the file ends inside it, after " + std::to_string(read) + " of its " +
                    std::to_string(core::LogRecord::kLines) + " lines";
          c.cutAtEnd = true;
        }
        c.faultRecord = c.records + 1;
        c.faultLine = start;
      }
      break;
    }
    ++c.records;
    bool question = false;
    for (int i = 0; i < 10; ++i)
      if (*r.lines()[i] == "?") {
        ++c.questionFields;
        question = true;
      }
    c.questionRecords += question;
    if (c.fault.empty()) {
      const std::string fault = recordFault(r, lines);
      if (!fault.empty()) {
        c.fault = fault;
        c.faultRecord = c.records;
        c.faultLine = start;
      }
    }
  }
  return c;
}

bool CheckReport::sound() const {
  return log.present && log.fault.empty() && pending.fault.empty() && old.fault.empty();
}

CheckReport checkStation(const std::string& dir) {
  CheckReport report;
  report.log = checkLogFile(joinPath(dir, logbook::kLogFile));
  report.pending = checkLogFile(joinPath(dir, logbook::kPendingFile));
  report.old = checkLogFile(joinPath(dir, logbook::kOldLogFile));
  return report;
}

std::vector<std::string> describe(const CheckReport& report) {
  std::vector<std::string> out;
  auto counts = [&](const FileCheck& c, const char* one, const char* many) {
    if (!c.present) {
      out.push_back(c.path + ": not there");
      return;
    }
    std::string line = c.path + ": " + counted(c.records, one, many);
    if (c.questionFields > 0)
      line += ", " + counted(c.questionFields, "field", "fields") + " holding \"?\" in " +
              counted(c.questionRecords, "record", "records");
    out.push_back(line);
  };
  counts(report.log, "record", "records");
  counts(report.pending, "pending QSO", "pending QSOs");
  counts(report.old, "record", "records");
  for (const FileCheck* c : {&report.log, &report.pending, &report.old}) {
    if (c->fault.empty()) continue;
    out.push_back(c->path + ": record " + std::to_string(c->faultRecord) + " (from line " +
                  std::to_string(c->faultLine) + "): " + c->fault);
    if (c->cutOff && c->cutRecord != c->faultRecord)
      out.push_back(c->path + ": the file also ends inside record " + std::to_string(c->cutRecord) + " (from line " +
                    std::to_string(c->cutLine) + ")");
  }
  if (!report.log.present) out.push_back(report.log.path + " is missing: this is no station directory");
  out.push_back(report.sound() ? "The log is sound." : "The log has a fault.");
  return out;
}

SalvageResult salvageLog(const std::string& dir) {
  using Outcome = SalvageResult::Outcome;
  const std::string logPath = joinPath(dir, logbook::kLogFile);
  const std::string bakPath = logPath + ".bak";
  const std::string partialPath = logPath + ".partial";
  SalvageResult result;
  if (!core::fileExists(logPath)) throw core::Fault(core::kFileNotFound, logPath);
  const FileCheck check = checkLogFile(logPath);
  result.kept = check.records;
  if (!check.fault.empty() && !check.cutAtEnd) {
    // A fault inside the log would set whole records aside: that is for the operator.
    result.outcome = Outcome::Refused;
    result.message = logPath + ": record " + std::to_string(check.faultRecord) + " (from line " +
                     std::to_string(check.faultLine) + "): " + check.fault +
                     "; salvage only cuts off a record left incomplete at the end of the log; nothing changed";
    return result;
  }
  if (!check.cutOff) {
    result.message = logPath + " does not end inside a record; nothing to salvage";
    return result;
  }
  // Never overwrite what an earlier salvage kept, unless it is what this one would write
  // (a salvage stopped half way is run again).
  const bool bakSame = !core::fileExists(bakPath) || holdsCopyOf(bakPath, logPath, 0, -1);
  const bool partialSame = !core::fileExists(partialPath) || holdsCopyOf(partialPath, logPath, check.wholeEnd, -1);
  for (const auto& [p, same] : {std::pair{bakPath, bakSame}, std::pair{partialPath, partialSame}})
    if (!same) {
      result.outcome = Outcome::Refused;
      result.message = p + " is there already; move it away first";
      return result;
    }
  result.tailItems = check.cutLines;

  // The copy first: from here on the original is safe whatever happens. Each file is
  // written beside and renamed into place, so a salvage stopped half way can be run again.
  // Both hold the log's records: they are as private or as shared as the log.
  core::replaceFile(
      bakPath, [&](core::TextFileWriter& out) { core::copyFileInto(logPath, out); }, logPath);
  core::replaceFile(
      partialPath, [&](core::TextFileWriter& out) { core::copyFileInto(logPath, out, false, check.wholeEnd); },
      logPath);
  core::NewFile fresh(logPath);
  core::copyFileInto(logPath, fresh.out(), false, 0, check.wholeEnd);
  fresh.installWith([&](const std::string& scratch) {
    // The station must read the salvaged log as it reads any log.
    if (static_cast<long>(logbook::readLoggedCalls(scratch).calls.size()) != check.records)
      throw core::Fault("Salvaged log does not read back", logPath);
    core::renameInto(scratch, fresh.target(), logPath);
  });

  result.outcome = Outcome::Salvaged;
  result.message = "kept " + counted(check.records, "whole record", "whole records") + " in " + logPath +
                   "; moved the " + counted(result.tailItems, "line", "lines") + " of the cut-off record " +
                   std::to_string(check.cutRecord) + " (from line " + std::to_string(check.cutLine) + ") to " +
                   partialPath + "; the original is in " + bakPath;
  return result;
}

}  // namespace velkar::logbook
