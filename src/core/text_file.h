// Writing the station's text files: lines end in CR LF, a closed file is on disk
// (flushed and synced), and a whole-file replacement writes a new file beside the old
// one and renames it into place, so the old file stays whole until the new one is.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace velkar::core {

class TextFileWriter {
 public:
  enum class Mode { Write, Append };
  /// Opens for writing (created or emptied) or appending (created or extended);
  /// throws Fault "Cannot write file" on failure.
  TextFileWriter(const std::string& path, Mode mode);
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  /// Buffers `text`; large buffers are written out as they fill.
  void write(std::string_view text);
  /// One line with its CR LF.
  void writeLine(std::string_view text);
  /// Writes what is buffered at once (an append then holds whole records only).
  void flush();
  /// Flushes, syncs to disk and closes; throws Fault on a write error.
  void close();
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string pending_;
};

/// Replaces `path` whole: `fill` writes the new content to a file beside it, which is
/// synced and then renamed over `path`.
void replaceFile(const std::string& path, const std::function<void(TextFileWriter&)>& fill);
bool fileExists(const std::string& path);
/// Deletes a file; a missing file is not an error.
void deleteFile(const std::string& path);

}  // namespace velkar::core
