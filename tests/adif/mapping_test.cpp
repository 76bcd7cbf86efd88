// The field mapping: the date, time and band forms operators type, the cleaning that
// keeps a record whole, and the field-by-field correspondence both ways.
#include "adif/mapping.h"

#include <gtest/gtest.h>

#include "core/item_reader.h"
#include "logbook/log_file.h"

namespace velkar::adif {
namespace {

// Drives the mapping functions from tables of cases, each pairing an input with the exact result
// wanted, under a trace that names the failing case. Single values go through expectConversions,
// where a null result means the input must be refused. Whole records start from stationRecord or
// adifRecord, pass through toAdif or fromAdif, and are flattened to one string, so that a wrong
// value, order or missing field shows up in one comparison. What could not be carried over is
// compared too: problem texts on the way out, dropped field names on the way in.
struct Conversion {
  const char* in;
  const char* out;  // nullptr: cannot be read
};

// The converter comes in as a plain function pointer, so one loop serves dates, times and bands in
// both directions, as long as the function takes a string_view and returns an optional string.
void expectConversions(std::optional<std::string> (*convert)(std::string_view),
                       std::initializer_list<Conversion> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto got = convert(c.in);
    // Wrapping the expected text in an optional keeps a refused input a plain mismatch; nothing
    // dereferences an empty result.
    if (c.out) EXPECT_EQ(std::optional<std::string>(c.out), got);
    else EXPECT_EQ(std::nullopt, got);
  }
}

TEST(Mapping, DatesAsTyped) {
  // Dates with a two-digit year are read month first, and the year turns over between 69 and 70:
  // 12-31-69 is 2069, 01-01-70 is 1970. The day is checked against its month and leap year, so
  // 02-29 passes in 2024 and 2000 but not in 2023. Both separators must be the same, and 1929 is
  // refused although the date itself exists.
  expectConversions(adifDate, {
                                  {"03-15-24", "20240315"},
                                  {"03-15-2024", "20240315"},
                                  {"03/15/24", "20240315"},
                                  {"3/5/99", "19990305"},
                                  {"2024-03-15", "20240315"},
                                  {"20240315", "20240315"},
                                  {" 12-31-69 ", "20691231"},
                                  {"01-01-70", "19700101"},
                                  {"02-29-24", "20240229"},
                                  {"02-29-00", "20000229"},
                                  {"02-29-23", nullptr},
                                  {"13-01-24", nullptr},
                                  {"04-31-24", nullptr},
                                  {"00-10-24", nullptr},
                                  {"03-15", nullptr},
                                  {"03-15/24", nullptr},
                                  {"03-15-240", nullptr},
                                  {"1929-12-31", nullptr},
                                  {"15.03.24", nullptr},
                                  {"?", nullptr},
                                  {"", nullptr},
                                  {"MAR 15", nullptr},
                              });
  // The way back keeps only two digits of the year. 19991231 becomes 12-31-99, which adifDate
  // turns into 1999 again because 99 lies above the turnover. A month of 13 is refused here too.
  expectConversions(stationDate, {{"20240315", "03-15-24"}, {"19991231", "12-31-99"}, {"20241341", nullptr}});
}

TEST(Mapping, TimesAsTyped) {
  // A colon lets the hour have one digit, so 9:05 is padded to 0905, but the minutes always need
  // two. Without colons the length has to settle the meaning, so 143 is refused instead of guessed
  // at. A trailing Z or UTC, in either case, is dropped.
  expectConversions(adifTime, {
                                  {"14:30", "1430"},
                                  {"1430", "1430"},
                                  {"14:30:15", "143015"},
                                  {"143015", "143015"},
                                  {"9:05", "0905"},
                                  {"00:00", "0000"},
                                  {"1430Z", "1430"},
                                  {"14:30 UTC", "1430"},
                                  {"14:30 utc", "1430"},
                                  {"24:00", nullptr},
                                  {"14:60", nullptr},
                                  {"143", nullptr},
                                  {"14:3", nullptr},
                                  {"14:30:61", nullptr},
                                  {"14-30", nullptr},
                                  {"?", nullptr},
                                  {"", nullptr},
                              });
  // Seconds are cut off, not rounded: 143059 stays 14:30.
  expectConversions(stationTime, {{"1430", "14:30"}, {"143059", "14:30"}, {"2500", nullptr}});
}

TEST(Mapping, BandsAsTyped) {
  // A bare number may be a wavelength, MHz or kHz, and the wavelength wins where such a band
  // exists: 10 is 10m, while 10 MHZ is 30m. 7 names no band in metres, so it is taken as MHz and
  // gives 40m; 7030 can only be kHz. 5 and 18 give 60m and 17m although those bands start a little
  // above the whole number. A frequency outside the bands, such as 27.185, is refused, not moved
  // to the nearest one.
  expectConversions(adifBand, {
                                  {"20M", "20m"},     {"20", "20m"},       {"20 METERS", "20m"}, {"20 m", "20m"},
                                  {"14 MHz", "20m"},  {"14.025", "20m"},   {"14025 KHZ", "20m"}, {"7030", "40m"},
                                  {"7", "40m"},       {"18", "17m"},       {"10 MHZ", "30m"},    {"10", "10m"},
                                  {"2", "2m"},        {"160", "160m"},     {"3.5", "80m"},       {"5", "60m"},
                                  {"1.25M", "1.25m"}, {"70CM", "70cm"},    {"144", "2m"},        {"432", "70cm"},
                                  {"1296", "23cm"},   {"10 GHZ", "3cm"},   {"2190M", "2190m"},   {"submm", "submm"},
                                  {"11M", nullptr},   {"27.185", nullptr}, {"14..0", nullptr},   {".5", nullptr},
                                  {"X", nullptr},     {"?", nullptr},      {"", nullptr},
                              });
}

TEST(Mapping, CleanedFieldsReadBackUnchanged) {
  // Whatever an ADIF value holds, the cleaned field goes through the log file as itself.
  struct Case {
    const char* in;
    const char* cleaned;
  };
  // Only a double quote at the start is replaced, because that is where ItemReader would begin a
  // quoted item; one further on stays. The case of a blank before a quote fixes the order: blanks
  // are trimmed first, or the quote would become the first character after the check. A CR LF pair
  // gives one blank, not two.
  const Case cases[] = {
      {"GOOD, FB", "GOOD; FB"},
      {"line one\r\nline two", "line one line two"},
      {"a\tb", "a b"},
      {"\"QUOTED\" START", "'QUOTED\" START"},
      {"  blanks at both ends  ", "blanks at both ends"},
      {"\r\n  ", ""},
      {" \"", "'"},
      {"ends with a line break\n", "ends with a line break"},
  };
  core::LogRecord r;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.cleaned, cleanField(c.in));
    // Every line of the record gets the value, so one that split in two or swallowed its neighbour
    // would shift the lines after it and break the comparison.
    for (std::string* line : r.lines()) *line = cleanField(c.in);
    core::ItemReader in(logbook::recordText(r), "log.dat");
    core::LogRecord back;
    logbook::readRecord(in, back);
    EXPECT_EQ(r, back);
    // Catches a value that leaves extra items behind even though the first fourteen read back
    // correctly.
    EXPECT_TRUE(in.atEnd());
  }
}

// The common starting point: every field is filled with something toAdif can carry, so a case
// needs to change only what it is about. The separator line keeps its default.
core::LogRecord stationRecord() {
  core::LogRecord r;
  r.date = "03-15-24";
  r.time = "14:30";
  r.band = "20M";
  r.mode = "CW";
  r.call = "W1AW";
  r.name = "JOE";
  r.report = "599";
  r.town = "NEWINGTON";
  r.state = "CT";
  r.notes = "FB";
  r.twoWayQrp = "YES";
  r.qslSent = "NO";
  r.qslReceived = "YES";
  return r;
}

// Writes the fields as NAME=value in their order, with the type after a colon when there is one. A
// field present but empty still shows, as in COMMENT=, which sets it apart from a field left out.
std::string fieldsText(const std::vector<Field>& fields) {
  std::string s;
  for (const Field& f : fields)
    s += (s.empty() ? "" : " ") + f.name + (f.type.empty() ? "" : ":" + f.type) + "=" + f.value;
  return s;
}

TEST(Mapping, StationRecordToAdif) {
  struct Case {
    const char* name;
    // A function pointer, so the lambdas in the table cannot capture anything.
    void (*change)(core::LogRecord&);
    const char* fields;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"every field",
       [](core::LogRecord&) {},
       "CALL=W1AW QSO_DATE=20240315 TIME_ON=1430 BAND=20m MODE=CW NAME=JOE QTH=NEWINGTON STATE=CT RST_SENT=599 "
       "COMMENT=FB QSL_SENT=N QSL_RCVD=Y APP_VELKAR_TWOWAYQRP:B=Y",
       {}},
      {"Hawaii is HI, a submode goes under its mode, '?' is left out, '' is kept empty",
       [](core::LogRecord& r) {
         r.state = "HW";
         r.mode = "USB";
         r.name = "?";
         r.town = "?";
         r.notes = "";
         r.report = "?";
       },
       "CALL=W1AW QSO_DATE=20240315 TIME_ON=1430 BAND=20m MODE=SSB SUBMODE=USB STATE=HI COMMENT= QSL_SENT=N "
       "QSL_RCVD=Y APP_VELKAR_TWOWAYQRP:B=Y",
       {}},
      {"a DX station's state field is its country",
       [](core::LogRecord& r) {
         // Text that is no US state goes out as COUNTRY, and no STATE field is written beside it.
         r.state = "GERMANY";
         // A frequency typed as the band is exported as the band it falls in; no FREQ field
         // appears.
         r.band = "14.025";
         r.time = "1430";
       },
       "CALL=W1AW QSO_DATE=20240315 TIME_ON=1430 BAND=20m MODE=CW NAME=JOE QTH=NEWINGTON COUNTRY=GERMANY RST_SENT=599 "
       "COMMENT=FB QSL_SENT=N QSL_RCVD=Y APP_VELKAR_TWOWAYQRP:B=Y",
       {}},
      {"what cannot be read is left out and said",
       [](core::LogRecord& r) {
         r.date = "13-45-24";
         // An empty time is a problem to report, unlike empty notes, which go out as an empty
         // COMMENT.
         r.time = "";
         r.band = "11M";
         r.qslSent = "MAYBE";
       },
       "CALL=W1AW MODE=CW NAME=JOE QTH=NEWINGTON STATE=CT RST_SENT=599 COMMENT=FB QSL_RCVD=Y APP_VELKAR_TWOWAYQRP:B=Y",
       {"date \"13-45-24\" cannot be read; QSO_DATE left out", "time \"\" cannot be read; TIME_ON left out",
        "band \"11M\" cannot be read; BAND left out", "qslSent \"MAYBE\" is neither YES nor NO; QSL_SENT left out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that no change leaks into the next.
    core::LogRecord r = stationRecord();
    c.change(r);
    const ExportedRecord ex = toAdif(r);
    EXPECT_EQ(c.fields, fieldsText(ex.fields));
    EXPECT_EQ(c.problems, ex.problems);
  }
}

// Keeps the fields in the order given and allows a name twice, which the case with two CALL fields
// relies on: the first is used and the second is dropped.
Record adifRecord(std::initializer_list<std::pair<const char*, const char*>> fields) {
  Record r;
  for (const auto& [name, value] : fields) r.fields.push_back(Field{name, "", value});
  return r;
}

TEST(Mapping, AdifRecordToStation) {
  struct Case {
    const char* name;
    Record adif;
    const char* record;  // the fourteen lines joined by '|'
    std::vector<std::string> dropped;
  };
  // An absent field gives '?', but a present, empty one stays empty, as BAND does in the Alaska
  // case. FREQ supplies the band only when BAND is absent: 14.025 alone gives 20M, while beside a
  // BAND it is listed as dropped. For the QSL flags a small y and a V both count as YES. The date
  // and time lines are not put into upper case, so noon stays as it is.
  const Case cases[] = {
      {"absent fields are '?', flags NO, upper case from band to notes",
       adifRecord(
           {{"CALL", "w1aw"}, {"QSO_DATE", "20240315"}, {"TIME_ON", "143059"}, {"BAND", "20m"}, {"NAME", "Joe"}}),
       "03-15-24|14:30|20M|?|W1AW|JOE|?|?|?|?|NO|NO|NO|SEP",
       {}},
      {"HI becomes HW; a US country agrees with the state",
       adifRecord({{"CALL", "KH6X"}, {"STATE", "HI"}, {"COUNTRY", "Hawaii"}, {"QSL_SENT", "y"}, {"QSL_RCVD", "V"}}),
       "?|?|?|?|KH6X|?|?|?|HW|?|NO|YES|YES|SEP",
       {}},
      {"a DX country goes into the state field; its subdivision is dropped",
       adifRecord({{"CALL", "JA1AA"}, {"STATE", "13"}, {"COUNTRY", "Japan"}, {"FREQ", "14.025"}, {"DXCC", "339"}}),
       "?|?|20M|?|JA1AA|?|?|?|JAPAN|?|NO|NO|NO|SEP",
       {"STATE", "DXCC"}},
      {"a submode is the station's mode; COMMENT wins over NOTES; RST_RCVD is not the report",
       adifRecord({{"CALL", "K1A"},
                   {"MODE", "SSB"},
                   {"SUBMODE", "USB"},
                   {"COMMENT", "fb, tnx"},
                   {"NOTES", "long"},
                   {"RST_SENT", "59"},
                   {"RST_RCVD", "57"},
                   {kTwoWayQrpField, "Y"}}),
       "?|?|?|USB|K1A|?|59|?|?|FB; TNX|YES|NO|NO|SEP",
       {"NOTES", "RST_RCVD"}},
      {"values that are not understood are kept as text; a band is read loosely",
       adifRecord({{"CALL", "K1A"},
                   {"QSO_DATE", "2024-3-15"},
                   {"TIME_ON", "noon"},
                   {"BAND", "40 meters"},
                   {"FREQ", "7.030"},
                   {"CALL", "K2B"}}),
       "03-15-24|noon|40M|?|K1A|?|?|?|?|?|NO|NO|NO|SEP",
       {"FREQ", "CALL"}},
      {"Alaska without a state is AK",
       adifRecord({{"CALL", "KL7A"}, {"COUNTRY", "ALASKA"}, {"BAND", ""}}),
       "?|?||?|KL7A|?|?|?|AK|?|NO|NO|NO|SEP",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument becomes the record's fourteenth line, the separator.
    const ImportedRecord im = fromAdif(c.adif, "SEP");
    std::string joined;
    // The bar is put in once joined has text, so the first line, the date, must not be empty in a
    // case; an absent date is '?', which satisfies this.
    for (const std::string* line : im.record.lines()) joined += (joined.empty() ? "" : "|") + *line;
    EXPECT_EQ(c.record, joined);
    EXPECT_EQ(c.dropped, im.dropped);
    EXPECT_TRUE(im.hasCall);
  }
  // A record without CALL, or with only blanks in it, must be recognisable as having no call.
  EXPECT_FALSE(fromAdif(adifRecord({{"NAME", "x"}}), "").hasCall);
  EXPECT_FALSE(fromAdif(adifRecord({{"CALL", " "}}), "").hasCall);
}

TEST(Mapping, ContactKeyReadsTheFormsAlike) {
  core::LogRecord a = stationRecord();
  core::LogRecord b = a;
  // Each line writes the same contact in another form: a four-digit year, seconds, a frequency for
  // the band, a lower-case call. The name differs outright and must not count towards the key.
  b.date = "3/15/2024";
  b.time = "143059";
  b.band = "14.025";
  b.call = "w1aw";
  b.name = "SOMEONE ELSE";
  EXPECT_EQ(contactKey(a), contactKey(b));
  // One minute's difference is enough to make it another contact.
  b.time = "14:31";
  EXPECT_NE(contactKey(a), contactKey(b));
}

}  // namespace
}  // namespace velkar::adif
