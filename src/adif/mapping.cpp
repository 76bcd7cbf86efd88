// The field mapping. Dates and times are read in the forms an operator plausibly types
// and checked against the calendar and the clock; bands are matched by name, by
// frequency inside a band, or by the whole-MHz figure operators use ("18" is 17m).
#include "adif/mapping.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "core/bands.h"
#include "core/text.h"

namespace velkar::adif {

namespace {

using core::Band;
using core::kBands;

// Station modes that ADIF files as a submode of a broader mode.
struct Submode {
  const char* submode;
  const char* mode;
};
constexpr std::array<Submode, 8> kSubmodes = {{
    {"USB", "SSB"},
    {"LSB", "SSB"},
    {"FT4", "MFSK"},
    {"JS8", "MFSK"},
    {"PSK31", "PSK"},
    {"PSK63", "PSK"},
    {"PSK125", "PSK"},
    {"PCW", "CW"},
}};

// COUNTRY values that name the United States or its two separate DXCC entities.
constexpr std::array<const char*, 7> kUsCountries = {
    "UNITED STATES", "UNITED STATES OF AMERICA", "USA", "US", "U.S.A.", "ALASKA", "HAWAII"};

// The ADIF fields the station reads, in the order of Slot.
enum class Slot {
  Call,
  QsoDate,
  TimeOn,
  Band,
  Freq,
  Mode,
  Submode,
  Name,
  Qth,
  RstSent,
  Comment,
  Notes,
  Country,
  State,
  QslSent,
  QslRcvd,
  TwoWayQrp
};
constexpr std::array<std::string_view, 17> kReadNames = {
    "CALL",     "QSO_DATE", "TIME_ON", "BAND",    "FREQ",  "MODE",     "SUBMODE",  "NAME",         "QTH",
    "RST_SENT", "COMMENT",  "NOTES",   "COUNTRY", "STATE", "QSL_SENT", "QSL_RCVD", kTwoWayQrpField};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isDigit(c)) return false;
  return true;
}

int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Writes `value` as `width` decimal digits at `at`.
void putDigits(std::string& out, size_t at, int value, size_t width) {
  for (size_t i = width; i-- > 0; value /= 10) out[at + i] = static_cast<char>('0' + value % 10);
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int m, int y) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

std::optional<std::string> dateText(int y, int m, int d) {
  // ADIF dates begin in 1930.
  if (y < 1930 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(m, y)) return std::nullopt;
  std::string out(8, '0');
  putDigits(out, 0, y, 4);
  putDigits(out, 4, m, 2);
  putDigits(out, 6, d, 2);
  return out;
}

int fullYear(std::string_view digits) {
  const int y = number(digits);
  if (digits.size() == 4) return y;
  return y >= 70 ? 1900 + y : 2000 + y;
}

std::optional<std::string> timeText(int h, int m, int s, bool seconds) {
  if (h > 23 || m > 59 || s > 59) return std::nullopt;
  std::string out(seconds ? 6 : 4, '0');
  putDigits(out, 0, h, 2);
  putDigits(out, 2, m, 2);
  if (seconds) putDigits(out, 4, s, 2);
  return out;
}

bool endsWithNoCase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (core::upperChar(s[s.size() - tail.size() + i]) != tail[i]) return false;
  }
  return true;
}

const Band* bandNamed(std::string_view name) {
  for (const Band& b : kBands)
    if (name == b.name) return &b;
  return nullptr;
}

using core::bandHolding;

// "18" for 17m, "24" for 12m: the band whose lower edge has that whole number of MHz.
const Band* bandOfWholeMhz(double mhz) {
  if (mhz != std::floor(mhz)) return nullptr;
  for (const Band& b : kBands)
    if (std::floor(b.lowMhz) == mhz) return &b;
  return nullptr;
}

std::string lowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isUsCountry(std::string_view country) {
  const std::string c = upperCase(trimmed(country));
  for (const char* us : kUsCountries)
    if (c == us) return true;
  return false;
}

}  // namespace

std::string cleanField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inControls = false;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      // A line break (CR LF is two controls) becomes one blank.
      if (!inControls && (out.empty() || out.back() != ' ')) out.push_back(' ');
      inControls = true;
      continue;
    }
    inControls = false;
    out.push_back(ch == ',' ? ';' : ch);
  }
  std::string result(trimmed(out));
  if (!result.empty() && result.front() == '"') result.front() = '\'';
  return result;
}

std::optional<std::string> adifDate(std::string_view stationDate) {
  const std::string_view s = trimmed(stationDate);
  if (s.size() == 8 && allDigits(s))
    return dateText(number(s.substr(0, 4)), number(s.substr(4, 2)), number(s.substr(6, 2)));
  // Three groups of digits with one separator, '-' or '/', used twice.
  const size_t a = s.find_first_of("-/");
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = s.find(s[a], a + 1);
  if (b == std::string_view::npos || s.find_first_of("-/", b + 1) != std::string_view::npos) return std::nullopt;
  if (s.find_first_of("-/", a + 1) != b) return std::nullopt;  // mixed separators
  const std::string_view g1 = s.substr(0, a), g2 = s.substr(a + 1, b - a - 1), g3 = s.substr(b + 1);
  if (!allDigits(g1) || !allDigits(g2) || !allDigits(g3)) return std::nullopt;
  if (g1.size() == 4) {  // YYYY-MM-DD
    if (g2.size() > 2 || g3.size() > 2) return std::nullopt;
    return dateText(number(g1), number(g2), number(g3));
  }
  // MM-DD-YY and its relatives, month first as the station writes it.
  if (g1.size() > 2 || g2.size() > 2 || (g3.size() != 2 && g3.size() != 4)) return std::nullopt;
  return dateText(fullYear(g3), number(g1), number(g2));
}

std::optional<std::string> adifTime(std::string_view stationTime) {
  std::string_view s = trimmed(stationTime);
  if (endsWithNoCase(s, "UTC")) s.remove_suffix(3);
  else if (endsWithNoCase(s, "Z")) s.remove_suffix(1);
  s = trimmed(s);
  if (allDigits(s) && (s.size() == 4 || s.size() == 6))
    return timeText(number(s.substr(0, 2)), number(s.substr(2, 2)), s.size() == 6 ? number(s.substr(4, 2)) : 0,
                    s.size() == 6);
  // H:MM, HH:MM, HH:MM:SS.
  const size_t a = s.find(':');
  if (a == std::string_view::npos || a == 0 || a > 2) return std::nullopt;
  const std::string_view h = s.substr(0, a);
  const std::string_view rest = s.substr(a + 1);
  const size_t b = rest.find(':');
  const std::string_view m = rest.substr(0, b);
  const std::string_view sec = b == std::string_view::npos ? std::string_view{} : rest.substr(b + 1);
  if (!allDigits(h) || !allDigits(m) || m.size() != 2) return std::nullopt;
  if (b != std::string_view::npos && (!allDigits(sec) || sec.size() != 2)) return std::nullopt;
  return timeText(number(h), number(m), sec.empty() ? 0 : number(sec), b != std::string_view::npos);
}

std::optional<std::string> bandOfFrequency(double mhz) {
  if (const Band* b = bandHolding(mhz)) return std::string(b->name);
  return std::nullopt;
}

std::optional<std::string> adifBand(std::string_view stationBand) {
  const std::string s = upperCase(trimmed(stationBand));
  if (s == "SUBMM") return std::string("submm");
  // A number, then a unit or nothing.
  size_t n = 0;
  int dots = 0;
  while (n < s.size() && (isDigit(s[n]) || s[n] == '.')) dots += s[n++] == '.';
  if (n == 0 || dots > 1 || s[0] == '.' || s[n - 1] == '.') return std::nullopt;
  const std::string figure = s.substr(0, n);
  const std::string unit(trimmed(std::string_view(s).substr(n)));
  const double value = std::strtod(figure.c_str(), nullptr);
  const Band* band = nullptr;
  if (unit == "M" || unit == "METER" || unit == "METERS" || unit == "METRE" || unit == "METRES" || unit == "MTR" ||
      unit == "MTRS") {
    band = bandNamed(figure + "m");
  } else if (unit == "CM" || unit == "MM") {
    band = bandNamed(figure + lowerCase(unit));
  } else if (unit == "MHZ" || unit == "MC") {
    band = bandHolding(value);
    if (!band) band = bandOfWholeMhz(value);
  } else if (unit == "KHZ" || unit == "KC") {
    band = bandHolding(value / 1000.0);
  } else if (unit == "GHZ") {
    band = bandHolding(value * 1000.0);
  } else if (unit.empty()) {
    // A bare figure: a band in metres first ("20", "2"), except 5 which operators use
    // for 5 MHz; then a frequency in MHz ("14.025", "144"), in kHz for large figures
    // ("7030"), and last the whole-MHz figure ("18").
    if (figure != "5") band = bandNamed(figure + "m");
    if (!band && value >= 1000.0) band = bandHolding(value / 1000.0);
    if (!band) band = bandHolding(value);
    if (!band) band = bandOfWholeMhz(value);
  }
  if (!band) return std::nullopt;
  return std::string(band->name);
}

std::optional<std::string> stationDate(std::string_view adif) {
  const auto d = adifDate(adif);
  if (!d) return std::nullopt;
  return d->substr(4, 2) + "-" + d->substr(6, 2) + "-" + d->substr(2, 2);
}

std::optional<std::string> stationTime(std::string_view adif) {
  const auto t = adifTime(adif);
  if (!t) return std::nullopt;
  return t->substr(0, 2) + ":" + t->substr(2, 2);
}

ExportedRecord toAdif(const core::LogRecord& r) {
  ExportedRecord out;
  out.fields.reserve(16);
  auto add = [&](const char* name, const std::string& value, const char* type = "") {
    out.fields.push_back(Field{name, type, value});
  };
  auto text = [&](const char* name, const std::string& value) {
    if (value != "?") add(name, value);
  };
  auto converted = [&](const char* name, const char* what, const std::string& value,
                       std::optional<std::string> (*convert)(std::string_view)) {
    if (value == "?") return;
    if (auto v = convert(value)) add(name, *v);
    else out.problems.push_back(std::string(what) + " \"" + value + "\" cannot be read; " + name + " left out");
  };
  auto flag = [&](const char* name, const char* what, const std::string& value, const char* type = "") {
    if (value == "YES") add(name, "Y", type);
    else if (value == "NO") add(name, "N", type);
    else if (value != "?")
      out.problems.push_back(std::string(what) + " \"" + value + "\" is neither YES nor NO; " + name + " left out");
  };

  text("CALL", r.call);
  converted("QSO_DATE", "date", r.date, adifDate);
  converted("TIME_ON", "time", r.time, adifTime);
  converted("BAND", "band", r.band, adifBand);
  if (r.mode != "?") {
    const Submode* sub = nullptr;
    for (const Submode& s : kSubmodes)
      if (r.mode == s.submode) sub = &s;
    if (sub) {
      add("MODE", sub->mode);
      add("SUBMODE", sub->submode);
    } else {
      add("MODE", r.mode);
    }
  }
  text("NAME", r.name);
  text("QTH", r.town);
  if (r.state != "?") {
    // Longer than a state code: the state field holds a DX station's country.
    if (r.state.size() > 2) add("COUNTRY", r.state);
    else add("STATE", r.state == "HW" ? "HI" : r.state);
  }
  // The one report field is the report given to the other station: it is the one a
  // QSL card confirms, and QSL services read it from RST_SENT.
  text("RST_SENT", r.report);
  text("COMMENT", r.notes);
  flag("QSL_SENT", "qslSent", r.qslSent);
  flag("QSL_RCVD", "qslReceived", r.qslReceived);
  flag(kTwoWayQrpField, "twoWayQrp", r.twoWayQrp, "B");
  return out;
}

ImportedRecord fromAdif(const Record& adif, const std::string& separatorLine) {
  ImportedRecord out;
  core::LogRecord& r = out.record;
  for (std::string* line : r.lines()) *line = "?";
  r.twoWayQrp = r.qslSent = r.qslReceived = "NO";
  r.separatorLine = separatorLine;

  // One pass finds the first field of every name the station reads.
  std::vector<bool> used(adif.fields.size(), false);
  std::array<long, kReadNames.size()> first;
  first.fill(-1);
  for (size_t i = 0; i < adif.fields.size(); ++i) {
    const std::string& name = adif.fields[i].name;
    for (size_t k = 0; k < kReadNames.size(); ++k)
      if (first[k] < 0 && name == kReadNames[k]) {
        first[k] = static_cast<long>(i);
        break;
      }
  }
  auto peek = [&](Slot slot) -> const Field* {
    const long i = first[static_cast<size_t>(slot)];
    return i < 0 ? nullptr : &adif.fields[static_cast<size_t>(i)];
  };
  auto take = [&](Slot slot) -> const Field* {
    const long i = first[static_cast<size_t>(slot)];
    if (i < 0) return nullptr;
    used[static_cast<size_t>(i)] = true;
    return &adif.fields[static_cast<size_t>(i)];
  };
  auto upperText = [](const Field* f) { return upperCase(cleanField(f->value)); };
  auto converted = [&](Slot slot, std::string& into, std::optional<std::string> (*convert)(std::string_view)) {
    const Field* f = take(slot);
    if (!f) return;
    if (auto v = convert(f->value)) {
      into = *v;
    } else {
      into = cleanField(f->value);
      out.problems.push_back(f->name + " \"" + into + "\" cannot be read; kept as it is");
    }
  };

  if (const Field* f = take(Slot::Call)) r.call = upperText(f);
  out.hasCall = r.call != "?" && !r.call.empty();
  converted(Slot::QsoDate, r.date, stationDate);
  converted(Slot::TimeOn, r.time, stationTime);

  const Field* band = take(Slot::Band);
  if (band && !trimmed(band->value).empty()) {
    if (auto b = adifBand(band->value)) {
      r.band = upperCase(*b);
    } else {
      r.band = upperText(band);
      out.problems.push_back("BAND \"" + r.band + "\" is no band; kept as it is");
    }
  } else {
    if (band) r.band = "";
    // Loggers that keep only the frequency: the band is the one that holds it.
    if (const Field* freq = peek(Slot::Freq)) {
      char* end = nullptr;
      const std::string v(trimmed(freq->value));
      const double mhz = std::strtod(v.c_str(), &end);
      if (!v.empty() && end && *end == '\0') {
        if (auto b = bandOfFrequency(mhz)) {
          r.band = upperCase(*b);
          take(Slot::Freq);
        }
      }
    }
  }

  const Field* mode = take(Slot::Mode);
  const Field* submode = peek(Slot::Submode);
  if (submode && !cleanField(submode->value).empty()) r.mode = upperText(take(Slot::Submode));
  else if (mode) r.mode = upperText(mode);

  if (const Field* f = take(Slot::Name)) r.name = upperText(f);
  if (const Field* f = take(Slot::Qth)) r.town = upperText(f);
  if (const Field* f = take(Slot::RstSent)) r.report = upperText(f);
  if (const Field* f = take(Slot::Comment)) r.notes = upperText(f);
  else if (const Field* n = take(Slot::Notes)) r.notes = upperText(n);

  // A US contact keeps its state code (Hawaii is HW here); a DX contact its country.
  const Field* country = peek(Slot::Country);
  const Field* state = peek(Slot::State);
  if (!country || isUsCountry(country->value)) {
    if (state) {
      r.state = upperText(take(Slot::State));
      if (r.state == "HI") r.state = "HW";
      if (country) take(Slot::Country);
    } else if (country) {
      const std::string c = upperText(country);
      if (c == "ALASKA") r.state = "AK";
      if (c == "HAWAII") r.state = "HW";
      if (r.state != "?") take(Slot::Country);
    }
  } else {
    r.state = upperText(take(Slot::Country));
  }

  auto yes = [](const Field* f, const char* also) {
    if (!f) return false;
    const std::string v = upperCase(trimmed(f->value));
    return v == "Y" || v == also;
  };
  r.qslSent = yes(take(Slot::QslSent), "Y") ? "YES" : "NO";
  r.qslReceived = yes(take(Slot::QslRcvd), "V") ? "YES" : "NO";  // V: received and verified
  r.twoWayQrp = yes(take(Slot::TwoWayQrp), "Y") ? "YES" : "NO";

  for (size_t i = 0; i < adif.fields.size(); ++i)
    if (!used[i]) out.dropped.push_back(adif.fields[i].name);
  return out;
}

std::string contactKey(const core::LogRecord& r) {
  std::string key = upperCase(r.call);
  key += '\x1f';
  key += adifDate(r.date).value_or(r.date);
  key += '\x1f';
  const auto t = adifTime(r.time);
  key += t ? t->substr(0, 4) : r.time;
  key += '\x1f';
  key += adifBand(r.band).value_or(upperCase(r.band));
  return key;
}

}  // namespace velkar::adif
