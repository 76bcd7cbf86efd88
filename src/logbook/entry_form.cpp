// The form asks the fields still holding "?" one at a time, top to bottom, drawing itself
// again after each answer, and only then takes the item keys. Fields 3 to A are
// upper-cased; date and time are kept as typed.
#include "logbook/entry_form.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "core/bands.h"
#include "core/drawing.h"
#include "core/fault.h"
#include "core/item_reader.h"
#include "core/station_lock.h"
#include "logbook/log_file.h"
#include "logbook/log_screen.h"
#include "logbook/pending_move.h"

namespace velkar::logbook {

namespace {

struct FormItem {
  char key;
  const char* label;
  std::string LogRecord::*field;
};

// Items 1 to A are typed, B to D toggled.
constexpr FormItem kTyped[] = {
    {'1', "(1)         Date: ", &LogRecord::date},   {'2', "(2)         Time: ", &LogRecord::time},
    {'3', "(3)         Band: ", &LogRecord::band},   {'4', "(4)         Mode: ", &LogRecord::mode},
    {'5', "(5)         Call: ", &LogRecord::call},   {'6', "(6)         Name: ", &LogRecord::name},
    {'7', "(7)       Report: ", &LogRecord::report}, {'8', "(8)         Town: ", &LogRecord::town},
    {'9', "(9)        State: ", &LogRecord::state},  {'A', "(A)        Notes: ", &LogRecord::notes},
};
constexpr FormItem kToggled[] = {
    {'B', "(B)       2X QRP: ", &LogRecord::twoWayQrp},
    {'C', "(C)     QSL Sent: ", &LogRecord::qslSent},
    {'D', "(D) QSL Received: ", &LogRecord::qslReceived},
};

constexpr const char* kUnentered = "?";

// Draws the form; when a typed field still holds "?", asks for it and returns true
// (the form is then drawn again from the top).
bool drawFormAsking(core::Station& st, LogRecord& r) {
  auto& screen = st.screen();
  screen.clear();
  for (const FormItem& item : kTyped) {
    screen.print(item.label);
    std::string& field = r.*item.field;
    if (field == kUnentered) {
      const bool keepCase = item.key == '1' || item.key == '2';
      field = keepCase ? st.console.inputLine("") : askUpper(st, "");
      return true;
    }
    screen.printLine(field);
  }
  for (const FormItem& item : kToggled) screen.printLine(item.label + r.*item.field);
  screen.newLine();
  screen.printLine("Key item to enter/change, <0> to save, or <Q> to quit...");
  return false;
}

// A record with every typed field unentered; its separator line is that of the last
// record read.
LogRecord newRecord(const core::ProgramState& s) {
  LogRecord r;
  for (std::string* f : {&r.date, &r.time, &r.band, &r.mode, &r.call, &r.name, &r.report, &r.town, &r.state, &r.notes})
    *f = kUnentered;
  r.twoWayQrp = r.qslSent = r.qslReceived = "NO";
  r.separatorLine = s.logbook.separatorLine;
  return r;
}

void storeInCallLookup(core::ProgramState& s, const std::string& call) {
  // The call goes into the first empty slot, so that no "*" is left in front of it to end
  // a look-up early, and at least one "*" always follows.
  auto& table = s.tables.CallLookup;
  auto slot = std::find(table.begin(), table.end(), core::kFreeCallSlot);
  const size_t at = static_cast<size_t>(slot - table.begin());
  if (at + 2 > table.size()) table.resize(at + 101, core::kFreeCallSlot);
  table[at] = call;
}

size_t lineCount(const std::string& text) {
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
  return lines;
}

// A message on a cleared screen, held until a key is pressed.
void showNotice(core::Station& st, const std::string& text) {
  auto& screen = st.screen();
  screen.clear();
  core::printCentered(st, text);
  screen.newLine();
  screen.newLine();
  screen.newLine();
  core::printCentered(st, "Hit any key to continue...");
  st.console.waitKey();
  screen.clear();
}

// The whole pending QSOs of temp.dat. A file that ends inside a record gives the records
// before it; the cut-off tail is appended to temp.dat.partial, temp.dat keeps only the
// whole records, and the operator is told.
std::vector<LogRecord> readPending(core::Station& st) {
  std::vector<LogRecord> records;
  long long wholeEnd = 0;
  bool cut = false;
  {
    core::ItemReader in(kPendingFile);
    LogRecord r;
    try {
      while (nextRecord(in, r)) {
        records.push_back(r);
        wholeEnd = in.offset();
      }
    } catch (const core::Fault& f) {
      if (f.fault() != core::kInputPastEnd) throw;
      cut = true;
    }
  }
  if (!cut) return records;
  const std::string tail = core::readFileFrom(kPendingFile, wholeEnd);
  core::appendFile(kPendingPartialFile, tail, kPendingFile);
  keepPending(records, 0);
  showNotice(st, std::string(kPendingFile) + " ends inside a record: its last " + std::to_string(lineCount(tail)) +
                     " lines are kept in " + kPendingPartialFile);
  return records;
}

}  // namespace

bool editRecord(core::Station& st, LogRecord& record, core::TextFileWriter& out) {
  return editRecord(st, record, [&] {
    writeRecord(out, record);
    out.commit();
  });
}

namespace {
void appendToLog(const LogRecord& record) {
  // The log the directory holds now: a form may have been open while log.dat was
  // replaced (an editor, sed -i), and the record must not go to the file that left.
  core::StationLock::followLog();
  core::TextFileWriter out(kLogFile, core::TextFileWriter::Mode::Append);
  writeRecord(out, record);
  out.close();
}
}  // namespace

bool editRecord(core::Station& st, LogRecord& r, const std::function<void()>& save) {
  for (;;) {
    if (drawFormAsking(st, r)) continue;
    const platform::Key key = waitUpperKey(st);
    if (key.is('0')) {
      save();
      st.screen().clear();
      return true;
    }
    if (key.is('Q')) {
      st.screen().clear();
      return false;
    }
    for (const FormItem& item : kTyped)
      if (key.is(item.key)) r.*item.field = kUnentered;
    for (const FormItem& item : kToggled)
      if (key.is(item.key)) {
        std::string& flag = r.*item.field;
        flag = flag == "NO" ? "YES" : "NO";
      }
  }
}

void addEntry(core::Station& st) {
  auto& screen = st.screen();
  for (;;) {
    screen.clear();
    const std::string answer = askUpper(st, "Add entry (Y/N)");
    screen.clear();
    if (answer == "N") return;
    if (answer != "Y") continue;
    LogRecord r = newRecord(st.state);
    editRecord(st, r, [&r] { appendToLog(r); });
  }
}

void logQso(core::Station& st) {
  auto& s = st.state;
  if (core::noWorkedStation(s.contact.workedCall)) return;
  LogRecord r = newRecord(s);
  r.date = s.contact.qsoStartDate;
  r.time = s.contact.qsoStartTime;
  r.mode = "CW";
  // The band of the rig's frequency at this moment; "?" without a rig or while it does not answer.
  if (const platform::Rig* rig = st.hw.rig()) {
    const platform::RigStatus rs = rig->status();
    if (rs.state == platform::RigStatus::State::Answering) r.band = core::logBandOf(rs.hz);
  }
  r.call = s.contact.workedCall;
  if (r.call.back() == ' ') r.call.pop_back();
  core::TextFileWriter out(kPendingFile, core::TextFileWriter::Mode::Append);
  if (out.created()) out.takeModeOf(kLogFile);  // the log's contacts, as private or as shared
  writeRecord(out, r);
  out.close();
}

void updateLogFile(core::Station& st) {
  auto& s = st.state;
  finishInterruptedMove();
  // An empty temp.dat is what a linked one is once every QSO has left it.
  struct stat pendingFile {};
  if (::stat(kPendingFile, &pendingFile) != 0 || pendingFile.st_size == 0) {
    showNotice(st, "There are no entries to update!");
    return;
  }
  std::vector<LogRecord> pending = readPending(st);
  bool anyPending = false;
  LogRecord r;  // the QSO offered, as the form left it
  for (size_t i = 0; i < pending.size(); ++i) {
    anyPending = true;
    r = pending[i];
    s.logbook.separatorLine = r.separatorLine;
    // Saved or dropped, the record leaves temp.dat before the next one is offered. It
    // goes to the log the directory holds when it is saved, not when the form opened.
    const bool saved = editRecord(st, r, [&] {
      core::StationLock::followLog();
      core::TextFileWriter out(kLogFile, core::TextFileWriter::Mode::Append);
      moveToLog(out, r, pending, i + 1);
      out.close();
    });
    if (!saved) keepPending(pending, i + 1);
  }
  if (pending.empty()) clearPending();
  // One call per update: that of the last pending QSO offered, saved or dropped.
  if (anyPending) {
    ++s.tables.logRecordCount;
    storeInCallLookup(s, r.call);
  }
}

}  // namespace velkar::logbook
