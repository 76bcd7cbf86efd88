// One contact of the logbook: thirteen text fields and a separator line, in file order.
// "?" marks a field not yet entered; the three flags hold "YES" or "NO".
#pragma once
#include <array>
#include <string>

namespace velkar::core {

struct LogRecord {
  std::string date;
  std::string time;
  std::string band;
  std::string mode;
  std::string call;
  std::string name;
  std::string report;
  std::string town;
  std::string state;
  std::string notes;
  std::string twoWayQrp;
  std::string qslSent;
  std::string qslReceived;
  std::string separatorLine;

  static constexpr int kLines = 14;
  /// The fourteen lines in file order.
  std::array<std::string*, kLines> lines() {
    return {&date, &time,  &band,  &mode,      &call,    &name,        &report,
            &town, &state, &notes, &twoWayQrp, &qslSent, &qslReceived, &separatorLine};
  }
  std::array<const std::string*, kLines> lines() const {
    return {&date, &time,  &band,  &mode,      &call,    &name,        &report,
            &town, &state, &notes, &twoWayQrp, &qslSent, &qslReceived, &separatorLine};
  }
  bool operator==(const LogRecord&) const = default;
};

/// Eight text criteria over log fields; "" matches any value.
struct SearchCriteria {
  std::string date;
  std::string band;
  std::string mode;
  std::string call;
  std::string state;
  std::string twoWayQrp;
  std::string qslSent;
  std::string qslReceived;
};

}  // namespace velkar::core
