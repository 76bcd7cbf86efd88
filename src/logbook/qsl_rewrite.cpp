// The rewrite never leaves a moment without a complete log.dat:
//
//   log.dat (old) --read--> log.dat.new (written, synced)
//   log.dat (old) --hard link or synced copy--> log.old.tmp --rename--> log.old
//   log.dat.new --rename--> log.dat (new)
//
// Each rename replaces one complete file by another; a crash at any point leaves the old
// or the new log under log.dat, and stray scratch files that the next rewrite overwrites.
// When log.dat is a symlink, the new log is written beside the link's target and renamed
// over the target, so the link stays a link.
#include "logbook/qsl_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/drawing.h"
#include "core/fault.h"
#include "core/file_io.h"
#include "core/item_reader.h"
#include "core/text_file.h"
#include "logbook/log_file.h"
#include "logbook/log_screen.h"
#include "logbook/search.h"

namespace velkar::logbook {

namespace {

constexpr const char* kOldLogScratch = "log.old.tmp";

// A synced byte-for-byte copy, for file systems without hard links.
void copyFile(const std::string& from, const std::string& to) {
  core::TextFileWriter out(to, core::TextFileWriter::Mode::Write);
  out.takeModeOf(from);
  core::copyFileInto(from, out);
  out.close();
}

// One call: offers its records and writes every record to the scratch file. True when
// any record was marked.
bool markRecords(core::Station& st, const std::string& call, core::TextFileWriter& out) {
  auto& s = st.state;
  auto& screen = st.screen();
  bool changed = false;
  core::ItemReader in(kLogFile);
  LogRecord r;
  while (nextRecord(in, r, s.logbook.separatorLine)) {
    if (r.call == call) {
      showRecord(st, r, false);
      screen.newLine();
      core::printCentered(st, "<S>sent   <R>eceived   S<K>ip");
      // Only S, R and K act; marking sets a flag, never clears one.
      platform::Key key;
      do key = waitUpperKey(st);
      while (!key.is('S') && !key.is('R') && !key.is('K'));
      if (key.is('S')) r.qslSent = "YES";
      if (key.is('R')) r.qslReceived = "YES";
      changed = changed || !key.is('K');
    }
    writeRecord(out, r);
  }
  return changed;
}

}  // namespace

void installNewLog(const std::string& scratch, const std::function<void()>& afterStep) {
  const auto step = [&] {
    if (afterStep) afterStep();
  };
  // log.old first, while log.dat still holds the old log. A hard link shares the old
  // log's data, which no one changes again: appends and rewrites go to the new log.dat.
  // The old log is the file log.dat names, not a symlink to it.
  const std::string target = core::linkTarget(kLogFile);
  core::deleteFile(kOldLogScratch);
  step();
  if (core::fileIo().link(target.c_str(), kOldLogScratch) != 0) copyFile(target, kOldLogScratch);
  step();
  core::renameInto(kOldLogScratch, kOldLogFile);
  step();
  core::renameInto(scratch, target, kLogFile);
  step();
}

void qslConfirmation(core::Station& st) {
  auto& screen = st.screen();
  for (;;) {
    screen.clear();
    st.state.logbook.searchCriteria.call = askUpper(st, "Call (<Q> to quit)");
    const std::string call = st.state.logbook.searchCriteria.call;
    if (call == "Q") {
      screen.clear();
      return;
    }
    // A new log that is not installed (nothing marked, or a fault) is removed again.
    core::NewFile fresh(kLogFile);
    if (markRecords(st, call, fresh.out()))
      fresh.installWith([](const std::string& scratch) { installNewLog(scratch); });
    screen.clear();
  }
}

}  // namespace velkar::logbook
