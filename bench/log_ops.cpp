// Log operations on generated logs of 10,000 and 100,000 records, each timed against a
// plain sequential read (the rewrite against a read plus a synced write) of the same
// file in the same run. The commands run on a station whose keys answer their prompts.
// Usage: bench_log_ops [repetitions] [directory]   (prints a table; max RSS at the end)
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_station.h"
#include "logbook/call_lookup.h"
#include "logbook/qsl_rewrite.h"
#include "logbook/search.h"
#include "logbook/tally.h"

namespace {

using namespace velkar;
using bench::Harness;
using bench::kMarked;
using bench::kMarkedRecords;

// --- Raw figures -----------------------------------------------------------------------

// Every line of the file, as a plain text reader takes it.
size_t lineRead(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  char* line = nullptr;
  size_t capacity = 0, lines = 0;
  std::string text;
  for (ssize_t n; (n = ::getline(&line, &capacity, f)) > 0; ++lines) text.assign(line, static_cast<size_t>(n));
  std::free(line);
  std::fclose(f);
  return lines;
}

// Every line of the file written to another, then synced.
void lineReadWrite(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "wb");
  char* line = nullptr;
  size_t capacity = 0;
  std::string text;
  for (ssize_t n; (n = ::getline(&line, &capacity, in)) > 0;) {
    text.assign(line, static_cast<size_t>(n));
    std::fwrite(text.data(), 1, text.size(), out);
  }
  std::free(line);
  std::fflush(out);
  ::fsync(fileno(out));
  std::fclose(out);
  std::fclose(in);
}

size_t rawRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  static char buffer[1 << 16];
  size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) total += static_cast<size_t>(n);
  ::close(fd);
  return total;
}

void rawReadWrite(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static char buffer[1 << 16];
  for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
    if (::write(out, buffer, static_cast<size_t>(n)) != n) std::abort();
  ::fsync(out);
  ::close(out);
  ::close(in);
}

// --- Timing -----------------------------------------------------------------------------

struct Figures {
  double min, median, max;  // [ms]
};

Figures timeIt(int repetitions, const std::function<void()>& run) {
  std::vector<double> ms;
  for (int i = 0; i < repetitions; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return {ms.front(), ms[ms.size() / 2], ms.back()};
}

long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Row {
  std::string name;
  Figures f;
  double bytes;  // [ms], median of the plain read (or read and write) of the bytes
  double lines;  // [ms], median of the same by lines
};

void runSize(int records, int repetitions) {
  Harness h;
  bench::generateLog(logbook::kLogFile, records);
  const auto bytes = std::filesystem::file_size(logbook::kLogFile);
  rawRead(logbook::kLogFile);  // warm the page cache

  const Figures read = timeIt(repetitions, [] { rawRead(logbook::kLogFile); });
  const Figures lines = timeIt(repetitions, [] { lineRead(logbook::kLogFile); });
  const Figures readWrite = timeIt(repetitions, [] { rawReadWrite(logbook::kLogFile, "copy.dat"); });
  const Figures linesWrite = timeIt(repetitions, [] { lineReadWrite(logbook::kLogFile, "copy.dat"); });
  std::filesystem::remove("copy.dat");

  auto command = [&](const std::string& keys, void (*run)(core::Station&), bool strict = false) {
    return [&h, keys, run, strict] {
      h.script(keys, strict);
      run(h.st);
    };
  };
  // The streamed operations first, so that the high-water mark of memory after them
  // shows what they hold; CallLookup, which keeps every call in memory, comes last.
  std::vector<Row> rows;
  rows.push_back({"call search", timeIt(repetitions, command(std::string(kMarked) + "\r", logbook::simpleCallSearch)),
                  read.median, lines.median});
  // Band, mode and state with QSL received: a few dozen hits per 100,000 records.
  rows.push_back({"complex search", timeIt(repetitions, command("\r20M\rCW\r\rCT\r\r\rY\r", logbook::complexSearch)),
                  read.median, lines.median});
  rows.push_back({"DX search", timeIt(repetitions, command("", logbook::dxSearch)), read.median, lines.median});
  rows.push_back(
      {"state tally", timeIt(repetitions, command("\r\r\r\r\r", logbook::stateTally)), read.median, lines.median});
  const std::string marks = std::string(kMarked) + "\r" + std::string(kMarkedRecords, 'R') + "Q\r";
  rows.push_back({"QSL rewrite (3 marked)", timeIt(repetitions, command(marks, logbook::qslConfirmation, true)),
                  readWrite.median, linesWrite.median});
  const long streamedRss = maxRssKb();
  rows.push_back({"start-up reads + CallLookup", timeIt(repetitions, [&] { logbook::buildCallLookup(h.st.state); }),
                  read.median, lines.median});

  std::printf("\n%d records, %.1f MB\n", records, static_cast<double>(bytes) / 1e6);
  std::printf("  %-28s %9s %9s %9s %9s %9s\n", "", "min ms", "median", "max", "x bytes", "x lines");
  auto baseline = [](const char* name, const Figures& f) {
    std::printf("  %-28s %9.2f %9.2f %9.2f\n", name, f.min, f.median, f.max);
  };
  baseline("read: bytes", read);
  baseline("read: lines", lines);
  baseline("read + synced write: bytes", readWrite);
  baseline("read + synced write: lines", linesWrite);
  for (const Row& r : rows)
    std::printf("  %-28s %9.2f %9.2f %9.2f %9.2f %9.2f\n", r.name.c_str(), r.f.min, r.f.median, r.f.max,
                r.f.median / r.bytes, r.f.median / r.lines);
  std::printf("  max RSS: %ld kB after the streamed operations, %ld kB with CallLookup\n", streamedRss, maxRssKb());
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  bool ownDir = false;
  const std::string dir = bench::workDirectory(argc > 2 ? argv[2] : "", "velkar-log-ops", ownDir);
  if (dir.empty()) return 1;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::printf(
      "log operations in %s, %d repetitions; x bytes, x lines: median over the median of the\n"
      "plain sequential read of the same file (the rewrite: read plus synced write) by bytes, by lines\n",
      dir.c_str(), repetitions);
  for (int records : {10000, 100000}) runSize(records, repetitions);
  std::filesystem::current_path(previous);
  if (ownDir) std::filesystem::remove_all(dir);
  return 0;
}
