// The rewrite never leaves a moment without a complete log.dat:
//
//   log.dat (old) --read--> log.new (written, synced)
//   log.dat (old) --hard link or synced copy--> log.old.tmp --rename--> log.old
//   log.new --rename--> log.dat (new)
//
// Each rename replaces one complete file by another; a crash at any point leaves the old
// or the new log under log.dat, and stray scratch files that the next rewrite overwrites.
#include "logbook/qsl_rewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/fault.h"
#include "core/item_reader.h"
#include "core/drawing.h"
#include "core/text_file.h"
#include "logbook/log_file.h"
#include "logbook/log_screen.h"
#include "logbook/search.h"

namespace velkar::logbook {

namespace {

constexpr const char* kOldLogScratch = "log.old.tmp";

void syncDirectory() {
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

struct ReadFd {
  int fd;
  ~ReadFd() {
    if (fd >= 0) ::close(fd);
  }
};

// A byte-for-byte copy, synced, for file systems without hard links.
void copyFile(const std::string& from, const std::string& to) {
  const ReadFd in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw core::Fault(core::kFileNotFound, from);
  core::TextFileWriter out(to, core::TextFileWriter::Mode::Write);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw core::Fault(core::kFileNotFound, from);
    if (n == 0) break;
    out.write(std::string_view(buffer, static_cast<size_t>(n)));
  }
  out.close();
}

void renameInto(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) throw core::Fault(core::kCannotWrite, to);
}

// Removes what is left of the scratch file: all of it when nothing was marked, a partial
// one after a fault (log.dat is then as it was), nothing once it became log.dat.
struct ScratchGuard {
  ~ScratchGuard() { core::deleteFile(kScratchFile); }
};

// One call: offers its records and writes every record to the scratch file. True when
// any record was marked.
bool markRecords(core::Station& st, const std::string& call) {
  auto& s = st.state;
  auto& screen = st.screen();
  bool changed = false;
  core::ItemReader in(kLogFile);
  core::TextFileWriter out(kScratchFile, core::TextFileWriter::Mode::Write);
  while (nextRecord(in, s.currentRecord)) {
    if (s.currentRecord.call == call) {
      showRecord(st, false);
      screen.newLine();
      core::printCentered(st, "<S>sent   <R>eceived   S<K>ip");
      // Only S, R and K act; marking sets a flag, never clears one.
      std::string key;
      do key = waitUpperKey(st);
      while (key != "S" && key != "R" && key != "K");
      if (key == "S") s.currentRecord.qslSent = "YES";
      if (key == "R") s.currentRecord.qslReceived = "YES";
      changed = changed || key != "K";
    }
    writeRecord(out, s.currentRecord);
  }
  out.close();
  return changed;
}

}  // namespace

void installNewLog(const std::string& scratch, const std::function<void()>& afterStep) {
  const auto step = [&] {
    if (afterStep) afterStep();
  };
  // log.old first, while log.dat still holds the old log. A hard link shares the old
  // log's data, which no one changes again: appends and rewrites go to the new log.dat.
  core::deleteFile(kOldLogScratch);
  step();
  if (::link(kLogFile, kOldLogScratch) != 0) copyFile(kLogFile, kOldLogScratch);
  step();
  renameInto(kOldLogScratch, kOldLogFile);
  syncDirectory();
  step();
  renameInto(scratch, kLogFile);
  syncDirectory();
  step();
}

void qslConfirmation(core::Station& st) {
  auto& screen = st.screen();
  for (;;) {
    screen.clear();
    st.state.searchCriteria.call = askUpper(st, "Call (<Q> to quit)");
    const std::string call = st.state.searchCriteria.call;
    if (call == "Q") {
      screen.clear();
      return;
    }
    ScratchGuard scratch;
    if (markRecords(st, call)) installNewLog(kScratchFile);
    screen.clear();
  }
}

}  // namespace velkar::logbook
