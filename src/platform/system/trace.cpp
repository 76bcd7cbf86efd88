// The in-memory and the file trace.
#include "platform/system/trace.h"

#include <stdexcept>

namespace velkar::platform {

// Formats trace events as text and appends them to a file, one flushed line per event.
std::string portWriteText(int address, int value) {
  char buf[32];
  // Only the low byte is shown, so 0x1FF prints as FF.
  std::snprintf(buf, sizeof buf, "out %X %02X", address, value & 0xFF);
  return buf;
}

std::string traceLine(Nanos time, const std::string& text) {
  const long long ns = time.count();
  char buf[64];
  // Microseconds are cut, not rounded: 1500002999 ns prints as 1.500002.
  std::snprintf(buf, sizeof buf, "%lld.%06lld ", ns / 1000000000LL, (ns % 1000000000LL) / 1000LL);
  return buf + text + "\n";
}

FileTrace::FileTrace(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
  if (!file_) throw std::runtime_error("cannot open trace file " + path);
}

FileTrace::~FileTrace() {
  if (file_) std::fclose(file_);
}

void FileTrace::event(Nanos time, const std::string& text) {
  const std::string line = traceLine(time, text);
  std::fputs(line.c_str(), file_);
  // Flushing each line hands it to the system, so a later crash of the process does not lose it.
  std::fflush(file_);
}

}  // namespace velkar::platform
