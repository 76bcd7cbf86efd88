// A QSL rewrite killed at random moments: each trial starts a rewrite of a large log in
// a child process and kills it (SIGKILL) after a random delay, then checks that log.dat
// is complete, either the old log or the new one byte for byte, that temp.dat is
// untouched and that log.old, when there is one, is the whole old log.
// Usage: bench_qsl_kill [trials] [records] [directory]    (exit status 1 on any failure)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_station.h"
#include "logbook/qsl_rewrite.h"

namespace {

using namespace velkar;
using Clock = std::chrono::steady_clock;

// Marks every record of the call as QSL received, then quits.
void rewrite() {
  bench::Harness h;
  h.script(std::string(bench::kMarked) + "\r" + std::string(bench::kMarkedRecords, 'R') + "Q\r", true);
  logbook::qslConfirmation(h.st);
}

// log.dat back to the old log as a new file: a hard link from log.old may share the
// current one, which must not change.
void restoreOldLog(const std::string& oldLog) {
  bench::writeWhole("restore.tmp", oldLog);
  std::filesystem::rename("restore.tmp", logbook::kLogFile);
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 200;
  const int records = argc > 2 ? std::atoi(argv[2]) : 100000;
  bool ownDir = false;
  const std::string dir = bench::workDirectory(argc > 3 ? argv[3] : "", "velkar-qsl-kill", ownDir);
  if (dir.empty()) return 1;
  std::filesystem::current_path(dir);

  bench::generateLog(logbook::kLogFile, records);
  const std::string oldLog = bench::readWhole(logbook::kLogFile);
  std::string pending;
  {
    std::mt19937 rng(99);
    for (int i = 0; i < 2; ++i) pending += logbook::recordText(bench::randomRecord(rng));
  }
  bench::writeWhole(logbook::kPendingFile, pending);

  // Rewrites left to run to the end give the new log and the time a child takes for one,
  // start included.
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    restoreOldLog(oldLog);
    const auto t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      rewrite();
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(runs.begin(), runs.end());
  const double fullMs = runs[runs.size() / 2];
  const std::string newLog = bench::readWhole(logbook::kLogFile);
  if (newLog == oldLog) {
    std::fprintf(stderr, "the rewrite changed nothing\n");
    return 1;
  }

  std::mt19937 rng(2024);
  // Where the kill fell, told by the files it left (log.old is removed before each
  // trial; a scratch file left by the previous trial stays, as after a real crash).
  int failures = 0, duringWrite = 0, beforeOldLog = 0, betweenRenames = 0, afterRename = 0, finished = 0;
  for (int trial = 0; trial < trials; ++trial) {
    restoreOldLog(oldLog);
    std::filesystem::remove(logbook::kOldLogFile);
    std::filesystem::remove("log.old.tmp");
    // Half the kills fall anywhere in the rewrite, half near its end, where the files
    // are renamed.
    const double from = trial % 2 == 0 ? 0.0 : 0.8 * fullMs;
    const double to = trial % 2 == 0 ? 1.1 * fullMs : 1.0 * fullMs;
    const double delayMs = std::uniform_real_distribution<double>(from, to)(rng);

    const pid_t child = fork();
    if (child == 0) {
      try {
        rewrite();
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++finished;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "trial %d: the rewrite failed by itself\n", trial);
      ++failures;
    }

    const std::string log = bench::readWhole(logbook::kLogFile);
    const std::string old = bench::readWhole(logbook::kOldLogFile);
    const bool exited = WIFEXITED(status);
    bool ok = true;
    if (log == oldLog) {
      if (std::filesystem::exists("log.old.tmp")) ++beforeOldLog;
      else if (old != "<missing>") ++betweenRenames;
      else ++duringWrite;
    } else if (log == newLog) {
      if (!exited) ++afterRename;
    } else {
      std::fprintf(stderr, "trial %d (%.2f ms): log.dat is neither log (%zu bytes)\n", trial, delayMs, log.size());
      ok = false;
    }
    if (bench::readWhole(logbook::kPendingFile) != pending) {
      std::fprintf(stderr, "trial %d (%.2f ms): temp.dat changed\n", trial, delayMs);
      ok = false;
    }
    if (old != "<missing>" && old != oldLog) {
      std::fprintf(stderr, "trial %d (%.2f ms): log.old is not the old log (%zu bytes)\n", trial, delayMs, old.size());
      ok = false;
    }
    if (log == newLog && old == "<missing>") {
      std::fprintf(stderr, "trial %d (%.2f ms): a new log.dat without log.old\n", trial, delayMs);
      ok = false;
    }
    if (!ok) ++failures;
  }

  std::printf("%d trials on a log of %d records (%.1f MB), a whole rewrite %.1f ms\n", trials, records,
              static_cast<double>(oldLog.size()) / 1e6, fullMs);
  std::printf(
      "  killed while reading and writing the new log: %d, before log.old was in place: %d,\n"
      "  between the two renames: %d, after log.dat was renamed: %d; finished before the kill: %d\n",
      duringWrite, beforeOldLog, betweenRenames, afterRename, finished);
  std::printf("  failures: %d\n", failures);
  if (ownDir) std::filesystem::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
