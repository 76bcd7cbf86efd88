// An ADIF import killed at random moments: each trial imports a file of 50,000 records
// into a log in a child process and kills it (SIGKILL) after a random delay, then checks
// that log.dat is whole: the old log or the new one, byte for byte.
// Usage: bench_import_kill [trials] [records] [directory]    (exit status 1 on any failure)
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

#include "adif/log_transfer.h"
#include "bench_station.h"

namespace {

using namespace velkar;
using Clock = std::chrono::steady_clock;

// Runs the import in a child; returns its pid.
pid_t startImport() {
  const pid_t child = fork();
  if (child == 0) {
    try {
      adif::importAdif("in.adi", logbook::kLogFile);
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 100;
  const int records = argc > 2 ? std::atoi(argv[2]) : 50000;
  bool ownDir = false;
  const std::string dir = bench::workDirectory(argc > 3 ? argv[3] : "", "velkar-import-kill", ownDir);
  if (dir.empty()) return 1;
  std::filesystem::current_path(dir);

  // The ADIF file: the generated log of `records` contacts, exported.
  bench::generateLog("source.dat", records);
  bench::writeWhole("in.adi", adif::exportLog("source.dat", "20260101 000000").text);
  std::filesystem::remove("source.dat");
  // The log it goes into: 2,000 other contacts, its last line without a line end.
  std::string oldLog;
  {
    std::mt19937 rng(77);
    for (int i = 0; i < 2000; ++i) oldLog += logbook::recordText(bench::randomRecord(rng));
    oldLog.resize(oldLog.size() - 2);
  }

  // Imports left to run to the end give the new log and the time one takes.
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    bench::writeWhole(logbook::kLogFile, oldLog);
    const auto t0 = Clock::now();
    int status = 0;
    waitpid(startImport(), &status, 0);
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "the import failed by itself\n");
      return 1;
    }
  }
  std::sort(runs.begin(), runs.end());
  const double fullMs = runs[runs.size() / 2];
  const std::string newLog = bench::readWhole(logbook::kLogFile);
  if (newLog == oldLog) {
    std::fprintf(stderr, "the import changed nothing\n");
    return 1;
  }

  std::mt19937 rng(2026);
  int failures = 0, oldKept = 0, newInPlace = 0, finished = 0, scratchLeft = 0;
  for (int trial = 0; trial < trials; ++trial) {
    bench::writeWhole(logbook::kLogFile, oldLog);
    std::filesystem::remove("log.dat.new");
    // Half the kills fall anywhere in the import, half near its end, where the new log
    // is synced and renamed.
    const double from = trial % 2 == 0 ? 0.0 : 0.8 * fullMs;
    const double to = trial % 2 == 0 ? 1.1 * fullMs : 1.0 * fullMs;
    const double delayMs = std::uniform_real_distribution<double>(from, to)(rng);
    const pid_t child = startImport();
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delayMs));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      if (WEXITSTATUS(status) == 0) ++finished;
      else {
        std::fprintf(stderr, "trial %d: the import failed by itself\n", trial);
        ++failures;
      }
    }
    const std::string log = bench::readWhole(logbook::kLogFile);
    if (log == oldLog) ++oldKept;
    else if (log == newLog) ++newInPlace;
    else {
      std::fprintf(stderr, "trial %d (%.1f ms): log.dat is neither log (%zu bytes)\n", trial, delayMs, log.size());
      ++failures;
    }
    if (std::filesystem::exists("log.dat.new")) ++scratchLeft;
  }

  std::printf(
      "%d trials: an import of %d ADIF records (%.1f MB) into a log of 2,000 (%.1f MB), a whole import %.0f ms\n",
      trials, records, static_cast<double>(std::filesystem::file_size("in.adi")) / 1e6,
      static_cast<double>(oldLog.size()) / 1e6, fullMs);
  std::printf(
      "  log.dat afterwards: the old log %d, the new log %d (%d of them finished before the kill);\n"
      "  a scratch log.dat.new left by the kill: %d\n",
      oldKept, newInPlace, finished, scratchLeft);
  std::printf("  failures: %d\n", failures);
  if (ownDir) std::filesystem::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
