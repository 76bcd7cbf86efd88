// libFuzzer entry point: any bytes through the ADIF reader and the import mapping. Every
// record must stay within the reader's caps, map to a station record that goes through
// the log file as itself, and export to ADIF that reads back field for field.
#include <cstddef>
#include <cstdint>
#include <string>

#include "adif/adif_reader.h"
#include "adif/adif_writer.h"
#include "adif/mapping.h"
#include "core/item_reader.h"
#include "logbook/log_file.h"

using namespace velkar;

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

bool safeField(const std::string& f) {
  if (f.empty()) return true;
  return f.find_first_of(",\r\n") == std::string::npos && f.front() != '"' && f.front() != ' ' && f.back() != ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  adif::AdifReader in(std::string(reinterpret_cast<const char*>(data), size), "fuzz.adi");
  adif::Record r;
  size_t records = 0;
  while (in.next(r)) {
    check(++records <= size);  // every record uses up input
    check(r.fields.size() <= adif::AdifReader::kMaxFields);
    size_t bytes = 0;
    for (const adif::Field& f : r.fields) {
      check(f.value.size() <= adif::AdifReader::kMaxValueBytes);
      bytes += f.value.size();
    }
    check(bytes <= adif::AdifReader::kMaxRecordBytes);

    const adif::ImportedRecord im = adif::fromAdif(r, "");
    const auto lines = im.record.lines();
    for (int i = 0; i < 13; ++i) check(safeField(*lines[i]));
    core::ItemReader back(logbook::recordText(im.record), "log.dat");
    core::LogRecord read;
    logbook::readRecord(back, read);
    check(read == im.record && back.atEnd());
    (void)adif::contactKey(im.record);

    const adif::ExportedRecord ex = adif::toAdif(im.record);
    std::string text;
    adif::appendRecord(text, ex.fields);
    adif::AdifReader again(text, "again.adi");
    adif::Record r2;
    check(again.next(r2) && r2.fields.size() == ex.fields.size());
    for (size_t i = 0; i < ex.fields.size(); ++i)
      check(r2.fields[i].name == ex.fields[i].name && r2.fields[i].value == ex.fields[i].value);
  }
  return 0;
}
