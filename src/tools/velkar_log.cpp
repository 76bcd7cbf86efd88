// velkar-log: the station log outside the station. Exports log.dat as ADIF, imports
// ADIF files into it, checks the log files and salvages a log cut off inside a record.
// Exit status 0 done (check: sound), 1 failed (check: a fault), 2 bad usage.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "adif/log_transfer.h"
#include "core/command_line.h"
#include "core/fault.h"
#include "core/station_lock.h"
#include "core/text_file.h"
#include "logbook/log_check.h"
#include "platform/build_info.h"

namespace {

using namespace velkar;

// Adjacent literals joined into one string, which main prints for --help. An option lives in three
// places that have to agree: this text, kOptions and the parse callback in main.
constexpr const char* kUsage =
    "Usage: velkar-log [--dir DIR] COMMAND [OPTIONS]\n"
    "\n"
    "Works on the station's log files (log.dat, temp.dat, log.old) in the current\n"
    "directory, or in DIR.\n"
    "\n"
    "Commands:\n"
    "  export [--out FILE]  write log.dat as an ADIF 3 file (.adi) to standard output,\n"
    "                       or to FILE\n"
    "  import FILE          append the contacts of an ADIF file to log.dat; contacts\n"
    "                       the log holds already (same call, date, time and band)\n"
    "                       are skipped\n"
    "  check [--salvage]    check log.dat, temp.dat and log.old as the station reads\n"
    "                       them; --salvage cuts a log.dat that is cut off inside\n"
    "                       its last record back to its whole records, keeping the\n"
    "                       original in log.dat.bak and the cut-off tail in\n"
    "                       log.dat.partial (a fault before the end is refused)\n"
    "\n"
    "Options:\n"
    "  --dir DIR            the station directory (default: the current directory)\n"
    "  -h, --help           show this text and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit status: 0 done (check: the log is sound), 1 failed (check: a fault found),\n"
    "2 bad usage.\n";

// Filled by main while parsing and only read by the run functions. An empty out means standard
// output. dir moves only the station's own files: the import operand and --out are used as typed,
// relative to the current directory.
struct Options {
  std::string dir = ".";
  std::string command;
  std::vector<std::string> operands;
  std::string out;
  bool salvage = false;
};

int usageError(const std::string& message) { return core::usageError("velkar-log", message); }

// For "." the bare name comes back, so messages say "log.dat" and not "./log.dat". Otherwise one
// slash is put between the parts: "st" and "st/" both give "st/log.dat". The empty test has to
// come first, since back() on an empty string is undefined.
std::string inDir(const std::string& dir, const char* name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The form is the date, a space and the time, 15 characters such as "20240601 120000", which the
// buffer holds with room to spare. It is UTC, not local time, and exportLog takes it as the
// creation stamp.
std::string utcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d %H%M%S", &tm);
  return text;
}

// Only exactly 1 takes the singular, so zero reads "0 records".
std::string counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Goes to stderr, because the standard output of an export may be the ADIF data itself.
void warn(const std::string& text) { std::fprintf(stderr, "velkar-log: %s\n", text.c_str()); }

// Catches only the fault of the station call. One thrown by exportLog or replaceFile passes
// through to main, which prints it and returns 1.
int runExport(const Options& o) {
  std::string stationCall;
  try {
    // The call sign is optional: on a fault stationCall stays empty, a warning is printed and the
    // export goes on.
    stationCall = adif::stationCallOf(inDir(o.dir, "cw.dat"));
  } catch (const core::Fault& f) {
    warn(std::string(f.what()) + "; the records go out without STATION_CALLSIGN");
  }
  // The whole ADIF text is built in memory before any output is opened, so a log that cannot be
  // read throws here and leaves an existing --out file as it was.
  const adif::ExportResult result = adif::exportLog(inDir(o.dir, "log.dat"), utcTimestamp(), stationCall);
  for (const std::string& p : result.problems) warn(p);
  if (o.out.empty()) {
    // fwrite may only fill the stdio buffer, so the flush below is part of the test: without it a
    // full disk or a closed pipe could go unnoticed and the command would still return 0.
    const bool written = std::fwrite(result.text.data(), 1, result.text.size(), stdout) == result.text.size();
    if (!written || std::fflush(stdout) != 0) {
      warn("cannot write to standard output");
      return 1;
    }
  } else {
    core::replaceFile(o.out, [&](core::TextFileWriter& w) { w.write(result.text); });
  }
  // The summary goes to stderr even on success, to keep it out of the ADIF text on standard
  // output.
  std::fprintf(stderr, "velkar-log: exported %s%s%s\n", counted(result.records, "record", "records").c_str(),
               o.out.empty() ? "" : " to ", o.out.c_str());
  return 0;
}

// Reads operands[0] without a check; main has already refused an import that does not have exactly
// one operand.
int runImport(const Options& o) {
  const std::string logPath = inDir(o.dir, "log.dat");
  const adif::ImportResult r = adif::importAdif(o.operands[0], logPath);
  for (const std::string& p : r.problems) warn(p);
  std::string dropped;
  // The first name opens the bracket and later ones get a comma: FREQ 1 and STATE 1 become " (FREQ
  // 1, STATE 1". The closing bracket is added only when there was a name, so with nothing dropped
  // the string stays empty.
  for (const auto& [name, count] : r.droppedByName)
    dropped += (dropped.empty() ? " (" : ", ") + name + " " + std::to_string(count);
  if (!dropped.empty()) dropped += ")";
  std::printf("imported %ld of %s into %s; skipped %s and %ld without a call; dropped %s the log does not keep%s\n",
              r.imported, counted(r.records, "record", "records").c_str(), logPath.c_str(),
              counted(r.duplicates, "duplicate", "duplicates").c_str(), r.withoutCall,
              counted(r.fieldsDropped, "field", "fields").c_str(), dropped.c_str());
  return 0;
}

// With --salvage the check still runs afterwards, so the exit status tells the state of the files
// after the repair. A refused salvage returns 1 at once, without the check report.
int runCheck(const Options& o) {
  if (o.salvage) {
    const logbook::SalvageResult s = logbook::salvageLog(o.dir);
    std::printf("%s\n", s.message.c_str());
    if (s.outcome == logbook::SalvageResult::Outcome::Refused) return 1;
  }
  const logbook::CheckReport report = logbook::checkStation(o.dir);
  for (const std::string& line : logbook::describe(report)) std::printf("%s\n", line.c_str());
  return report.sound() ? 0 : 1;
}

// The last member marks the options that take a value; these are the two the callback in main
// tests for an empty one.
const std::vector<core::OptionDef> kOptions = {
    {"help", 'h', false}, {"version", 0, false}, {"dir", 0, true}, {"out", 0, true}, {"salvage", 0, false},
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool help = false, version = false;
  std::vector<std::string> words;
  const std::string error = core::parseCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), kOptions,
      [&](const core::OptionDef& def, const std::string& value) -> std::string {
        const std::string name = def.name;
        // An empty value must not get through for --out: runExport would take it for no --out at
        // all and write to standard output.
        if ((name == "dir" || name == "out") && value.empty()) return "--" + name + " needs a value";
        if (name == "help") help = true;
        else if (name == "version") version = true;
        else if (name == "dir") o.dir = value;
        else if (name == "out") o.out = value;
        else if (name == "salvage") o.salvage = true;
        return "";
      },
      words);
  // A bad option wins over --help and --version, and these two come before the command checks, so
  // they work without a command.
  if (!error.empty()) return usageError(error);
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (version) {
    std::fputs(platform::versionText("velkar-log").c_str(), stdout);
    return 0;
  }
  if (!words.empty()) {
    // The first word is the command and the rest its operands: "import a.adi" gives the command
    // import and one operand.
    o.command = words[0];
    o.operands.assign(words.begin() + 1, words.end());
  }

  if (o.command.empty()) return usageError("no command given (export, import or check)");
  // Unknown commands have to stop here, because the dispatch below runs check for whatever is
  // neither export nor import.
  if (o.command != "export" && o.command != "import" && o.command != "check")
    return usageError("unknown command '" + o.command + "'");
  if (!o.out.empty() && o.command != "export") return usageError("--out belongs to export");
  if (o.salvage && o.command != "check") return usageError("--salvage belongs to check");
  if (o.command == "import" && o.operands.size() != 1) return usageError("import needs one ADIF file");
  if (o.command != "import" && !o.operands.empty()) return usageError("unexpected '" + o.operands[0] + "'");

  try {
    // Commands that write hold the station exclusively, the others share it.
    std::unique_ptr<core::StationLock> lock;
    // The lock is taken only when there is a log.dat to protect. The pointer is declared outside
    // this block so that the lock is held until the command has returned.
    if (core::fileExists(inDir(o.dir, "log.dat"))) {
      const bool writes = o.command == "import" || o.salvage;
      lock = std::make_unique<core::StationLock>(
          o.dir, writes ? core::StationLock::Kind::Exclusive : core::StationLock::Kind::Shared, "velkar-log");
    }
    if (o.command == "export") return runExport(o);
    if (o.command == "import") return runImport(o);
    return runCheck(o);
  } catch (const velkar::core::Fault& f) {
    warn(f.what());
    // check is left out, as the hint would send the user back to the command that has just run.
    if (f.fault() == velkar::core::kInputPastEnd && o.command != "check")
      warn("the log ends inside a record; 'velkar-log check' shows where, 'check --salvage' repairs it");
    return 1;
  } catch (const std::exception& e) {
    warn(e.what());
    return 1;
  }
}
