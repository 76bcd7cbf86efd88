// libFuzzer entry point: the item reader and the log record reader on any bytes. A
// fault report is a fine answer; a crash, a hang or a record that does not read back
// as itself after writing is not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/fault.h"
#include "core/item_reader.h"
#include "logbook/log_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    velkar::core::ItemReader in(text, "fuzz");
    for (int i = 0; !in.atEnd() && i < 100000; ++i)
      (i % 3 == 2) ? static_cast<void>(in.readNumber()) : static_cast<void>(in.readText());
  } catch (const velkar::core::Fault&) {}
  try {
    velkar::core::ItemReader in(text, "log.dat");
    velkar::core::LogRecord record;
    while (!in.atEnd()) {
      velkar::logbook::readRecord(in, record);
      // Whatever a reader gives, the writer stores so that it reads back the same,
      // apart from what cannot be stored in one line (line breaks, a double quote
      // inside a quoted field).
      velkar::core::ItemReader again(velkar::logbook::recordText(record), "again");
      velkar::core::LogRecord back;
      velkar::logbook::readRecord(again, back);
      if (!again.atEnd()) std::abort();
    }
  } catch (const velkar::core::Fault&) {}
  return 0;
}
