// The log check. Counting and faults come from the station's own reader; the salvage
// also needs the byte where the last whole record ends, which itemEnd finds by the same
// item rules, and the result is read back with the station's reader before and after
// it replaces log.dat.
#include "adif/log_check.h"

#include <fstream>
#include <sstream>

#include "core/fault.h"
#include "core/item_reader.h"
#include "core/program_state.h"
#include "logbook/call_lookup.h"
#include "core/text_file.h"
#include "logbook/log_file.h"

namespace velkar::adif {

namespace {

// The position in this array is the position in LogRecord::lines(), because recordFault uses one
// index for both. A field moved in one must move in the other, or a fault is reported under the
// wrong name.
constexpr const char* kFieldNames[core::LogRecord::kLines] = {
    "date", "time", "band", "mode", "call", "name", "report", "town", "state", "notes",
    "twoWayQrp", "qslSent", "qslReceived", "separatorLine"};

std::string joinPath(const std::string& dir, const char* name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Binary mode keeps CR LF as two bytes, so positions found in this text are byte positions in the
// file and a salvage can cut and copy it unchanged.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Steps over one line end at most: CR LF, a bare CR or a bare LF. On any other character, or at
// the end of the text, p comes back unchanged.
size_t afterLineEnd(const std::string& s, size_t p) {
  if (p < s.size() && s[p] == '\r') {
    ++p;
    if (p < s.size() && s[p] == '\n') ++p;
  } else if (p < s.size() && s[p] == '\n') {
    ++p;
  }
  return p;
}

// What in one record shows that the file is damaged, or "".
std::string recordFault(const core::LogRecord& r) {
  const auto lines = r.lines();
  for (int i = 0; i < core::LogRecord::kLines; ++i) {
    // Only a double quote at the start of a field makes an item run over lines.
    if (lines[i]->find_first_of("\r\n") != std::string::npos)
      return std::string(kFieldNames[i]) + " runs over several lines (a double quote at its start?)";
  }
  // Indexes 10 to 12 are the three flags twoWayQrp, qslSent and qslReceived. A lost or extra line
  // shifts later fields, so ordinary text turns up here, which makes the flags a test of alignment
  // too.
  for (int i = 10; i < 13; ++i) {
    if (*lines[i] != "YES" && *lines[i] != "NO")
      return std::string(kFieldNames[i]) + " holds \"" + *lines[i] + "\", not YES or NO (lines out of step?)";
  }
  return "";
}

// The position after `records` whole records, or npos when the text holds fewer.
size_t endOfRecords(const std::string& text, long records) {
  size_t pos = 0;
  for (long r = 0; r < records; ++r)
    for (int i = 0; i < core::LogRecord::kLines; ++i) {
      // Tested before each item, so a last item without a line end still counts, while a text that
      // stops where an item should start gives npos. Zero records give position 0, even for an
      // empty text.
      if (pos >= text.size()) return std::string::npos;
      pos = itemEnd(text, pos);
    }
  return pos;
}

// A last item cut short counts as one. The loop ends because itemEnd moves at least one byte
// forward whenever pos is inside the text.
long itemsFrom(const std::string& text, size_t pos) {
  long n = 0;
  while (pos < text.size()) {
    pos = itemEnd(text, pos);
    ++n;
  }
  return n;
}

// Whether `text` reads as exactly `records` records with the station's reader.
bool readsAsRecords(const std::string& text, long records, const std::string& name) {
  try {
    core::ItemReader in(text, name);
    core::LogRecord r;
    long n = 0;
    while (!in.atEnd()) {
      logbook::readRecord(in, r);
      ++n;
    }
    return n == records;
  } catch (const core::Fault&) {
    return false;
  }
}

}  // namespace

// Returns the position just past one item and its separator, a comma or a line end. Commas and
// line breaks between quotes belong to the item: for "A,B" ,C with its quotes at 0 and 4, the
// comma at 6 ends the item and the result is 7.
size_t itemEnd(const std::string& s, size_t p) {
  const size_t n = s.size();
  while (p < n && s[p] == ' ') ++p;
  if (p < n && s[p] == '"') {
    ++p;
    while (p < n && s[p] != '"') ++p;
    // Without a closing quote the scan has reached the end of the text, and the item takes
    // everything that was left.
    if (p < n) ++p;
    while (p < n && s[p] == ' ') ++p;
    if (p < n && s[p] == ',') return p + 1;
    return afterLineEnd(s, p);
  }
  for (; p < n; ++p) {
    if (s[p] == ',') return p + 1;
    if (s[p] == '\r' || s[p] == '\n') return afterLineEnd(s, p);
  }
  return n;
}

// Counts whole records and keeps only the first fault, but reads on after a damaged record so that
// a cut-off end is still found. A missing file returns with present false and no fault; a read
// fault other than running past the end goes to the caller.
FileCheck checkLogFile(const std::string& path) {
  FileCheck c;
  c.path = path;
  if (!core::fileExists(path)) return c;
  c.present = true;
  core::ItemReader in(path);
  core::LogRecord r;
  while (!in.atEnd()) {
    // Taken before the read, since afterwards the reader has moved past the record's first line.
    const long start = in.line();
    try {
      logbook::readRecord(in, r);
    } catch (const core::Fault& f) {
      if (f.fault() != core::kInputPastEnd) throw;
      c.cutOff = true;
      c.cutRecord = c.records + 1;
      c.cutLine = start;
      if (c.fault.empty()) {
        const std::string text = readWhole(path);
        // With 2 whole records and 5 items after them, whole is the position after the second
        // record, items is 5 and cutRecord is 3.
        const size_t whole = endOfRecords(text, c.records);
        const long items = whole == std::string::npos ? 0 : itemsFrom(text, whole);
        c.fault = "the file ends inside it, after " + std::to_string(items) + " of its " +
                  std::to_string(core::LogRecord::kLines) + " lines";
        c.faultRecord = c.cutRecord;
        c.faultLine = c.cutLine;
      }
      break;
    }
    ++c.records;
    bool question = false;
    // The flags from index 10 on are left out, as a "?" there is already a fault in recordFault.
    for (int i = 0; i < 10; ++i)
      if (*r.lines()[i] == "?") {
        ++c.questionFields;
        question = true;
      }
    c.questionRecords += question;
    if (c.fault.empty()) {
      const std::string fault = recordFault(r);
      if (!fault.empty()) {
        c.fault = fault;
        c.faultRecord = c.records;
        c.faultLine = start;
      }
    }
  }
  return c;
}

// The pending and old files may be absent, as a missing file has no fault; only the log must be
// there. Fields holding "?" do not count against it.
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
    // Needed only when an earlier record had the first fault: with a fault in record 3 and the end
    // inside record 8, the line above names 3 and this one names 8.
    if (c->cutOff && c->cutRecord != c->faultRecord)
      out.push_back(c->path + ": the file also ends inside record " + std::to_string(c->cutRecord) + " (from line " +
                    std::to_string(c->cutLine) + ")");
  }
  if (!report.log.present) out.push_back(report.log.path + " is missing: this is no station directory");
  out.push_back(report.sound() ? "The log is sound." : "The log has a fault.");
  return out;
}

// Handles only a log that ends inside a record; other damage is left as it is. Everything that can
// refuse comes before the first write, so a Refused result leaves the directory unchanged.
SalvageResult salvageLog(const std::string& dir) {
  using Outcome = SalvageResult::Outcome;
  const std::string logPath = joinPath(dir, logbook::kLogFile);
  const std::string bakPath = logPath + ".bak";
  const std::string partialPath = logPath + ".partial";
  SalvageResult result;
  if (!core::fileExists(logPath)) throw core::Fault(core::kFileNotFound, logPath);
  const FileCheck check = checkLogFile(logPath);
  result.kept = check.records;
  if (!check.cutOff) {
    result.message = logPath + " does not end inside a record; nothing to salvage";
    return result;
  }
  // Never overwrite what an earlier salvage kept.
  for (const std::string& p : {bakPath, partialPath})
    if (core::fileExists(p)) {
      result.outcome = Outcome::Refused;
      result.message = p + " is there already; move it away first";
      return result;
    }

  const std::string original = readWhole(logPath);
  const size_t cut = endOfRecords(original, check.records);
  const std::string whole = cut == std::string::npos ? std::string() : original.substr(0, cut);
  // The record count came from the station's reader but the cut from itemEnd, so the two could
  // disagree. Reading the kept part back in memory proves the cut before any file is touched.
  if (cut == std::string::npos || !readsAsRecords(whole, check.records, logPath)) {
    result.outcome = Outcome::Refused;
    result.message = "the end of the last whole record of " + logPath + " cannot be found; nothing changed";
    return result;
  }
  result.tailItems = itemsFrom(original, cut);

  // The copy first: from here on the original is safe whatever happens.
  {
    core::TextFileWriter bak(bakPath, core::TextFileWriter::Mode::Write);
    bak.write(original);
    bak.close();
  }
  {
    // Takes every byte from the cut on, so the kept log followed by this file is the original
    // again.
    core::TextFileWriter partial(partialPath, core::TextFileWriter::Mode::Write);
    partial.write(std::string_view(original).substr(cut));
    partial.close();
  }
  core::replaceFile(logPath, [&](core::TextFileWriter& out) { out.write(whole); });

  // The station must read the salvaged log as it reads any log.
  core::ProgramState state;
  // By now log.dat has been replaced, so a wrong count here throws with the shortened log in place
  // and the original in the .bak file.
  logbook::buildCallLookup(state, logPath);
  if (state.logRecordCount != check.records) throw core::Fault("Salvaged log does not read back", logPath);

  result.outcome = Outcome::Salvaged;
  result.message = "kept " + counted(check.records, "whole record", "whole records") + " in " + logPath +
                   "; moved the cut-off record (" + counted(result.tailItems, "line", "lines") + ") to " + partialPath +
                   "; the original is in " + bakPath;
  return result;
}

}  // namespace velkar::adif
