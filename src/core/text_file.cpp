// POSIX file writing with sync and atomic replacement.
#include "core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/fault.h"

namespace velkar::core {

namespace {
constexpr size_t kFlushAt = 1 << 16;

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}
}  // namespace

TextFileWriter::TextFileWriter(const std::string& path, Mode mode) : path_(path) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) throw Fault(kCannotWrite, path);
}

TextFileWriter::~TextFileWriter() {
  if (fd_ >= 0) {
    try {
      flush();
    } catch (...) {
    }
    ::close(fd_);
  }
}

void TextFileWriter::write(std::string_view text) {
  pending_.append(text);
  if (pending_.size() >= kFlushAt) flush();
}

void TextFileWriter::writeLine(std::string_view text) {
  pending_.append(text);
  pending_.append("\r\n");
  if (pending_.size() >= kFlushAt) flush();
}

void TextFileWriter::flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      pending_.clear();
      throw Fault(kCannotWrite, path_);
    }
    done += static_cast<size_t>(n);
  }
  pending_.clear();
}

void TextFileWriter::close() {
  if (fd_ < 0) return;
  flush();
  const int fd = fd_;
  fd_ = -1;
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) throw Fault(kCannotWrite, path_);
}

void replaceFile(const std::string& path, const std::function<void(TextFileWriter&)>& fill) {
  const std::string fresh = path + ".new";
  {
    TextFileWriter out(fresh, TextFileWriter::Mode::Write);
    fill(out);
    out.close();
  }
  if (std::rename(fresh.c_str(), path.c_str()) != 0) throw Fault(kCannotWrite, path);
  // Make the rename itself durable.
  const int dir = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

void deleteFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace velkar::core
