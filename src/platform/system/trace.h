// The hardware trace: one line per port write, tone and beep, with its monotonic time
// in seconds (6 decimals): "123.456789 out 378 01", "... tone 800 50", "... beep".
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/clock.h"

namespace velkar::platform {

struct TraceEvent {
  Nanos time;
  std::string text;  // "out 378 01", "tone 800 0", "beep"
};

class Trace {
 public:
  virtual ~Trace() = default;
  virtual void event(Nanos time, const std::string& text) = 0;
};

/// Keeps the events in memory (tests, measurements).
class MemoryTrace final : public Trace {
 public:
  void event(Nanos time, const std::string& text) override { events.push_back({time, text}); }
  std::vector<TraceEvent> events;
};

/// Appends each event to a file as it happens.
class FileTrace final : public Trace {
 public:
  /// Throws std::runtime_error when the file cannot be opened.
  explicit FileTrace(const std::string& path);
  ~FileTrace() override;
  FileTrace(const FileTrace&) = delete;
  FileTrace& operator=(const FileTrace&) = delete;
  void event(Nanos time, const std::string& text) override;
  /// The file's descriptor, for a crash handler's last line.
  int fd() const { return fileno(file_); }

 private:
  std::FILE* file_ = nullptr;
};

/// "out 378 01" for a port write.
std::string portWriteText(int address, int value);
/// One trace line as written to a file.
std::string traceLine(Nanos time, const std::string& text);

}  // namespace velkar::platform
