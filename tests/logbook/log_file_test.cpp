// Records written to a log file read back as the same fourteen lines, whatever the
// operator typed into a field.
#include "logbook/log_file.h"

#include <gtest/gtest.h>

#include <random>

#include "log_fixture.h"

namespace velkar::testing {
namespace {

using core::LogRecord;

void writeAll(const std::vector<LogRecord>& records) {
  core::TextFileWriter out("log.dat", core::TextFileWriter::Mode::Write);
  for (const auto& r : records) logbook::writeRecord(out, r);
  out.close();
}

TEST(LogFile, EveryTypedFieldReadsBackUnchanged) {
  TempStationDir dir;
  // Texts the console's line entry can give: commas only from inside double quotes,
  // blanks at the ends only from inside them too, double quotes only within the text.
  const std::vector<std::string> typed = {"",      "?", "A,B", " LEADING", "TRAILING ",  "  ",  "MID\"Q",
                                          "\tTAB", ",", "***", "a b",      "ENDS WITH,", "4\"", "?,?"};
  // Every text in every line of some record.
  std::vector<LogRecord> records(typed.size());
  for (size_t i = 0; i < records.size(); ++i) {
    auto lines = records[i].lines();
    for (size_t k = 0; k < lines.size(); ++k) *lines[k] = typed[(i + k) % typed.size()];
  }
  writeAll(records);
  EXPECT_EQ(records, readLog());
}

TEST(LogFile, AnyTextStaysInItsOwnField) {
  TempStationDir dir;
  // Texts no entry gives (line breaks, leading quotes, quotes with commas) may change, but
  // never spill into the next field or record.
  std::mt19937 random(7);
  const std::string alphabet = "A ,\"\t\r\n?*";
  std::vector<LogRecord> records(300);
  for (size_t i = 0; i < records.size(); ++i) {
    auto lines = records[i].lines();
    for (std::string* line : lines) {
      const size_t length = random() % 7;
      for (size_t k = 0; k < length; ++k) line->push_back(alphabet[random() % alphabet.size()]);
    }
    records[i].call = "C" + std::to_string(i);
  }
  writeAll(records);
  const auto back = readLog();
  ASSERT_EQ(records.size(), back.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].call, back[i].call);
    const auto written = records[i].lines();
    const auto read = back[i].lines();
    for (size_t k = 0; k < written.size(); ++k) {
      const std::string& w = *written[k];
      if (w.find_first_of("\"\r\n") == std::string::npos) {
        EXPECT_EQ(w, *read[k]) << "record " << i << " line " << k;
      }
    }
  }
}

}  // namespace
}  // namespace velkar::testing
