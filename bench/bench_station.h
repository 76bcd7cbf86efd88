// What the log benchmarks share: a station whose keys answer the commands' prompts, and
// a generated log of realistic contacts (dates, bands, calls, states, a share of DX) with
// a few records of one call to search and mark.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/station.h"
#include "core/text_file.h"
#include "logbook/log_file.h"
#include "platform/hardware.h"
#include "platform/terminal/console.h"
#include "station/startup.h"

namespace velkar::bench {

/// The whole file, or "<missing>" when there is none.
inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Writes `text` as the whole file, in place.
inline void writeWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// The directory a benchmark works in: `given`, or a new one in /tmp whose name starts
/// with `prefix` ("" when it cannot be made); `own` says which, for removing it after.
inline std::string workDirectory(const std::string& given, const std::string& prefix, bool& own) {
  own = given.empty();
  if (!own) return given;
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  return mkdtemp(tmpl.data()) ? tmpl : "";
}

/// Keys for the prompts, then ENTER for every further wait (next record, empty answer),
/// unless the script is strict, when running out ends the run.
class AnsweringFrontend final : public platform::Frontend {
 public:
  std::deque<platform::Key> keys;
  bool strict = false;
  void readKeys(platform::Clock&, std::deque<platform::Key>& out) override {
    if (!keys.empty()) {
      out.push_back(keys.front());
      keys.pop_front();
    } else if (strict) {
      throw platform::Shutdown("script ended");
    } else {
      out.push_back(platform::Key::character(platform::kEnter));
    }
  }
  void render(const platform::Screen&) override {}
  void waitInput(platform::Clock&, platform::Nanos) override {}
};

/// A station on a virtual clock, silent, with simulated ports and scripted keys.
struct Harness {
  platform::VirtualClock clock;
  AnsweringFrontend frontend;
  platform::Console console{frontend, clock};
  platform::PortBus ports;
  platform::SilentSidetone sidetone;
  platform::Pacer pacer{clock, [] {}, [] {}};
  platform::Hardware hw{clock, ports, sidetone, pacer};
  core::Station st{core::ProgramState{}, console, hw};
  Harness() { station::fillTables(st.state); }
  void script(const std::string& text, bool strict = false) {
    frontend.keys.clear();
    for (char c : text) frontend.keys.push_back(platform::Key::character(c));
    frontend.strict = strict;
  }
};

constexpr const char* kBands[] = {"160M", "80M", "40M", "30M", "20M", "17M", "15M", "12M", "10M", "6M"};
constexpr const char* kNames[] = {"BOB", "JIM", "ANN", "HIRAM", "JOE", "MARY", "ED", "LIZ", "TOM", "SUE", "KEN", "AL"};
constexpr const char* kTowns[] = {"NEWINGTON", "ALBANY", "BOSTON", "DENVER", "AUSTIN", "SALEM", "DAYTON", "RENO"};
constexpr const char* kCountries[] = {"GERMANY", "ENGLAND", "JAPAN", "ITALY", "BRAZIL", "FINLAND", "CANADA"};
inline constexpr const char* kMarked = "W1AW";  // the call searched and QSL-marked
inline constexpr int kMarkedRecords = 3;

inline std::string randomCall(std::mt19937& rng) {
  static const char* prefixes[] = {"K", "W", "N", "AA", "KB", "WA", "DL", "G", "JA", "VE"};
  std::string call = prefixes[rng() % 10];
  call += static_cast<char>('0' + rng() % 10);
  for (int i = 0, n = 2 + static_cast<int>(rng() % 2); i < n; ++i) call += static_cast<char>('A' + rng() % 26);
  return call;
}

inline core::LogRecord randomRecord(std::mt19937& rng) {
  core::LogRecord r;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", unsigned(1 + rng() % 12), unsigned(1 + rng() % 28),
                unsigned(20 + rng() % 6));
  r.date = buf;
  std::snprintf(buf, sizeof buf, "%02u:%02u", unsigned(rng() % 24), unsigned(rng() % 60));
  r.time = buf;
  r.band = kBands[rng() % 10];
  r.mode = rng() % 20 == 0 ? "SSB" : "CW";
  r.call = randomCall(rng);
  r.name = kNames[rng() % 12];
  r.report = std::to_string(3 + rng() % 3) + std::to_string(5 + rng() % 5) + "9";
  r.town = kTowns[rng() % 8];
  const unsigned kind = rng() % 100;
  if (kind < 6) r.state = kCountries[rng() % 7];  // a share of DX
  else if (kind < 8) r.state = "?";
  else r.state = station::kStateList[rng() % 50];
  r.notes = rng() % 4 == 0 ? "NICE FIST, QRP 5W" : "";
  r.twoWayQrp = rng() % 5 == 0 ? "YES" : "NO";
  r.qslSent = rng() % 3 == 0 ? "YES" : "NO";
  r.qslReceived = rng() % 4 == 0 ? "YES" : "NO";
  r.separatorLine = "**********";
  return r;
}

/// Writes a log of `records` generated contacts (the same ones for the same count).
inline void generateLog(const std::string& path, int records) {
  std::mt19937 rng(1234);
  core::TextFileWriter out(path, core::TextFileWriter::Mode::Write);
  for (int i = 0; i < records; ++i) {
    core::LogRecord r = randomRecord(rng);
    if (i == records / 5 || i == records / 2 || i == records - 7) r.call = kMarked;  // kMarkedRecords of them
    logbook::writeRecord(out, r);
  }
  out.close();
}

}  // namespace velkar::bench
