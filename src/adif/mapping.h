// How a station log record and an ADIF record correspond, field by field: the date,
// time and band forms an operator types and the ADIF forms (YYYYMMDD, HHMM[SS], "20m"),
// and the cleaning that keeps an imported text from breaking a fourteen-line record.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adif/adif_reader.h"
#include "core/log_record.h"
#include "core/text.h"

namespace velkar::adif {

/// The application-defined field that carries the two-way QRP flag.
inline constexpr const char* kTwoWayQrpField = "APP_VELKAR_TWOWAYQRP";

/// A station date as typed (MM-DD-YY, MM-DD-YYYY, MM/DD/YY, MM/DD/YYYY, YYYY-MM-DD,
/// YYYYMMDD) as an ADIF date YYYYMMDD; nothing when it is not a real calendar date.
/// Two-digit years 70-99 are 19xx, 00-69 are 20xx.
std::optional<std::string> adifDate(std::string_view stationDate);
/// A station time as typed (HH:MM, HHMM, HH:MM:SS, HHMMSS, an optional trailing Z or
/// UTC) as an ADIF time HHMM or HHMMSS; nothing when it is not a time of day.
std::optional<std::string> adifTime(std::string_view stationTime);
/// A band as typed ("20M", "20", "20 METERS", "14 MHZ", "14.025", "14025 KHZ", "70CM")
/// as an ADIF band name ("20m", "70cm"); nothing when no amateur band fits.
std::optional<std::string> adifBand(std::string_view stationBand);
/// The ADIF band that holds a frequency in MHz; nothing outside every band.
std::optional<std::string> bandOfFrequency(double mhz);

/// An ADIF date YYYYMMDD as the station writes dates, MM-DD-YY.
std::optional<std::string> stationDate(std::string_view adifDate);
/// An ADIF time HHMM or HHMMSS as the station writes times, HH:MM.
std::optional<std::string> stationTime(std::string_view adifTime);

/// A text made safe for a log field: line breaks, tabs and other control characters
/// become blanks, commas become semicolons, a leading double quote an apostrophe, and
/// blanks at the ends are dropped, so the station's item reader reads it back unchanged.
std::string cleanField(std::string_view text);
using core::upperCase;

/// One station record as ADIF fields, with what could not be carried.
struct ExportedRecord {
  std::vector<Field> fields;
  std::vector<std::string> problems;  // "date \"13-45-24\" cannot be read; QSO_DATE left out"
};
/// The ADIF fields of one station record; "?" fields are left out.
ExportedRecord toAdif(const core::LogRecord& record);

/// One ADIF record as a station record, with what did not fit.
struct ImportedRecord {
  core::LogRecord record;
  bool hasCall = false;               // false: the ADIF record names no station
  std::vector<std::string> dropped;   // names of fields the station does not keep
  std::vector<std::string> problems;  // values that were kept as text, not understood
};
/// The station record for an ADIF record; `separatorLine` goes into line 14.
ImportedRecord fromAdif(const Record& adif, const std::string& separatorLine);

/// The key that makes two records the same contact: call, date, time (hours and
/// minutes) and band, each in its normalised form where it can be read.
std::string contactKey(const core::LogRecord& record);

}  // namespace velkar::adif
