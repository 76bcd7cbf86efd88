// ADIF export and import of a 100,000-record log, on the real clock. Each operation is
// run several times in a temporary station directory; the figures are min / median /
// max wall time in milliseconds. Usage: bench_adif_ops [records] [runs]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adif/log_transfer.h"
#include "core/text_file.h"
#include "logbook/log_file.h"

using namespace velkar;

namespace {

// A log of varied contacts: US states, DX countries, several bands and forms.
std::string makeLog(long records) {
  // The loop indexes these tables with the literal moduli 11 and 10, so a changed entry count
  // needs its modulus changed too. As 11 and 10 share no factor, a band and state pair recurs only
  // after 110 records.
  static const char* kBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M", "2M"};
  static const char* kStates[] = {"CT", "MA", "HW", "TX", "CA", "NY", "GERMANY", "JAPAN", "OH", "WA"};
  std::string text;
  core::LogRecord r;
  for (long i = 0; i < records; ++i) {
    char date[64], time[64], call[64];
    // Days stop at 28 so that the date exists in every month. Years run from 90 through 99 and 00
    // to 19: record 10 gets 11-11-00.
    std::snprintf(date, sizeof date, "%02ld-%02ld-%02ld", i % 12 + 1, i % 28 + 1, (90 + i % 30) % 100);
    std::snprintf(time, sizeof time, "%02ld:%02ld", i % 24, (i / 24) % 60);
    // The record number is part of the call, so no two records share one, though dates and times
    // recur.
    std::snprintf(call, sizeof call, "W%ldX%ld", i % 10, i);
    r.date = date;
    r.time = time;
    r.band = kBands[i % 11];
    r.mode = "CW";
    r.call = call;
    r.name = "OPERATOR";
    r.report = "579";
    r.town = "SOMEWHERE";
    r.state = kStates[i % 10];
    // Every third record carries angle brackets, the characters that delimit ADIF tags, inside a
    // field's text.
    r.notes = i % 3 ? "" : "FB QSO, TNX <QSL>";
    r.twoWayQrp = i % 7 ? "NO" : "YES";
    r.qslSent = i % 2 ? "YES" : "NO";
    r.qslReceived = i % 5 ? "NO" : "YES";
    r.separatorLine = "*****";
    text += logbook::recordText(r);
  }
  return text;
}

void writeWhole(const std::string& path, const std::string& text) {
  core::TextFileWriter out(path, core::TextFileWriter::Mode::Write);
  out.write(text);
  out.close();
}

void report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  // With an even number of runs the median is the upper of the two middle values: of four, the
  // third.
  std::printf("%-34s min %8.1f  median %8.1f  max %8.1f  ms (%zu runs)\n", name, ms.front(), ms[ms.size() / 2],
              ms.back(), ms.size());
}

double timed(const std::function<void()>& body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const long records = argc > 1 ? std::atol(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/velkar-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string log = dir + "/log.dat", adi = dir + "/log.adi", target = dir + "/target.dat";

  const std::string logText = makeLog(records);
  writeWhole(log, logText);
  std::printf("log of %ld records, %.1f MB\n", records, logText.size() / 1e6);

  std::vector<double> exportMs, importMs;
  long imported = 0;
  size_t adiBytes = 0;
  for (int i = 0; i < runs; ++i) {
    // The timed body covers building the text and replacing the file. The import below reads the
    // file this pass has just written.
    exportMs.push_back(timed([&] {
      const adif::ExportResult ex = adif::exportLog(log, "20240601 120000");
      core::replaceFile(adi, [&](core::TextFileWriter& w) { w.write(ex.text); });
      adiBytes = ex.text.size();
    }));
    // Emptying the target stays outside the timed call, so its cost is not counted as import.
    writeWhole(target, "");
    importMs.push_back(timed([&] { imported = adif::importAdif(adi, target).imported; }));
  }
  std::printf("ADIF file %.1f MB; %ld records imported per run\n", adiBytes / 1e6, imported);
  report("export log.dat to .adi (synced)", exportMs);
  report("import .adi into an empty log", importMs);
  std::filesystem::remove_all(dir);
  // Each run overwrites the count, so the exit status reflects the last import only.
  return imported == records ? 0 : 1;
}
