// A small log for the logbook tests: three contacts with W1AW (oldest first), US states
// including HW and HI, two DX stations, a record with "?" fields; plus helpers to write a
// log and to read one back record by record.
#pragma once
#include <string>
#include <vector>

#include "core/item_reader.h"
#include "logbook/log_file.h"
#include "support/station_fixture.h"

namespace velkar::testing {

// Takes its strings by value and moves them into the record. The three trailing flags default to
// NO, so a call passes only those it needs: "NO", "YES" sets just qslSent.
inline core::LogRecord contact(std::string date, std::string band, std::string call, std::string name, std::string town,
                               std::string state, std::string qrp = "NO", std::string sent = "NO",
                               std::string received = "NO") {
  core::LogRecord r;
  r.date = std::move(date);
  r.time = "12:00";
  r.band = std::move(band);
  r.mode = "CW";
  r.call = std::move(call);
  r.name = std::move(name);
  r.report = "599";
  r.town = std::move(town);
  r.state = std::move(state);
  r.notes = "";
  r.twoWayQrp = std::move(qrp);
  r.qslSent = std::move(sent);
  r.qslReceived = std::move(received);
  // Tests that append to this log expect the new record to carry the same "----" on.
  r.separatorLine = "----";
  return r;
}

// Tests rely on the positions and counts here: index 0 is the first W1AW contact, five records are
// on 20M, two have two-way QRP, and only GERMANY and ENGLAND exceed two characters as states.
inline std::vector<core::LogRecord> fixtureLog() {
  return {
      contact("01-05-25", "20M", "W1AW", "HIRAM", "NEWINGTON", "CT"),
      contact("02-10-25", "40M", "K2ABC", "BOB", "ALBANY", "NY", "YES"),
      contact("03-15-25", "20M", "W1AW", "JOE", "HARTFORD", "CT", "NO", "YES"),
      contact("04-01-25", "15M", "DL1XYZ", "HANS", "BERLIN", "GERMANY", "NO", "NO", "YES"),
      contact("05-20-25", "20M", "KH6AA", "LANI", "HONOLULU", "HW"),
      contact("06-02-25", "20M", "KH6BB", "KAI", "HILO", "HI"),
      contact("07-04-25", "40M", "W1AW", "ANN", "NEWINGTON", "CT", "YES", "YES", "YES"),
      contact("08-08-25", "20M", "N0CALL", "?", "?", "?"),
      contact("09-09-25", "10M", "G4ABC", "IAN", "LEEDS", "ENGLAND"),
  };
}

// Joins the records with nothing between them, since each text brings its own line ends; no
// records give an empty string.
inline std::string logText(const std::vector<core::LogRecord>& records) {
  std::string text;
  for (const auto& r : records) text += logbook::recordText(r);
  return text;
}

// An empty list still writes a file, one of zero length.
inline void writeLog(const std::vector<core::LogRecord>& records, const std::string& path = "log.dat") {
  writeFile(path, logText(records));
}

inline std::vector<core::LogRecord> readLog(const std::string& path = "log.dat") {
  core::ItemReader in(path);
  std::vector<core::LogRecord> out;
  // One record is reused for every read; push_back stores a copy.
  core::LogRecord r;
  while (logbook::nextRecord(in, r)) out.push_back(r);
  return out;
}

}  // namespace velkar::testing
