// Appends that roll back, and replacements that rename, on the FileIo seam.
#include "core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/fault.h"
#include "core/file_io.h"
#include "core/station_lock.h"
#include "platform/system/regular_file.h"

namespace velkar::core {

namespace {

constexpr size_t kFlushAt = 1 << 16;

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// True when the file ends with something other than an item separator, so that an
// appended record would run on into its last line.
bool lastLineOpen(int fd, off_t length) {
  if (length <= 0) return false;
  char c = 0;
  if (::pread(fd, &c, 1, length - 1) != 1) return false;
  return c != '\n' && c != '\r' && c != ',';
}

}  // namespace

TextFileWriter::TextFileWriter(const std::string& path, Mode mode, std::string name)
    : mode_(mode), path_(path), name_(name.empty() ? path : std::move(name)) {
  FileIo& io = fileIo();
  if (mode == Mode::Write) {
    fd_ = io.open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    created_ = true;
  } else {
    // Only a regular file takes an append: a FIFO would wait, a device would swallow it.
    if (platform::isSpecialFile(path)) throw Fault(kCannotWrite, name_, platform::kNotRegularFile);
    // Read access too, to see how the file ends.
    fd_ = io.open(path.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = io.open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      created_ = fd_ >= 0;
    }
  }
  if (fd_ < 0) throw Fault(kCannotWrite, name_, systemReason(errno));
  if (mode == Mode::Append) {
    struct stat st {};
    const bool known = ::fstat(fd_, &st) == 0;
    if (known && !S_ISREG(st.st_mode)) {
      io.close(fd_);
      fd_ = -1;
      throw Fault(kCannotWrite, name_, platform::kNotRegularFile);
    }
    if (known) committed_ = st.st_size;
    lineEndDue_ = lastLineOpen(fd_, committed_);
  }
}

TextFileWriter::~TextFileWriter() {
  if (fd_ >= 0) fileIo().close(fd_);
}

void TextFileWriter::write(std::string_view text) {
  pending_.append(text);
  if (mode_ == Mode::Write && pending_.size() >= kFlushAt) writeOut();
}

void TextFileWriter::writeLine(std::string_view text) {
  write(text);
  write("\r\n");
}

void TextFileWriter::fail(int err) {
  FileIo& io = fileIo();
  pending_.clear();
  written_ = 0;
  if (fd_ >= 0) {
    if (created_ && committed_ == 0 && mode_ == Mode::Append) {
      // The file was not there before: leave it not there.
      io.unlink(path_.c_str());
      io.close(fd_);
      fd_ = -1;
    } else if (io.ftruncate(fd_, committed_) == 0) {
      io.fsync(fd_);
    }
  }
  throw Fault(kCannotWrite, name_, systemReason(err));
}

void TextFileWriter::writeOut() {
  if (fd_ < 0) fail(EBADF);
  if (pending_.empty()) return;
  if (lineEndDue_) pending_.insert(0, "\r\n");
  FileIo& io = fileIo();
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = io.write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) fail(ENOSPC);
    done += static_cast<size_t>(n);
    written_ += n;
  }
  lineEndDue_ = false;
  pending_.clear();
}

void TextFileWriter::commit() {
  writeOut();
  if (fileIo().fsync(fd_) != 0) fail(errno);
  committed_ += written_;
  written_ = 0;
}

void TextFileWriter::close() {
  if (fd_ < 0) return;
  commit();
  const int fd = fd_;
  fd_ = -1;
  if (fileIo().close(fd) != 0) throw Fault(kCannotWrite, name_, systemReason(errno));
}

void TextFileWriter::cutBackTo(off_t length) {
  FileIo& io = fileIo();
  if (fd_ < 0) throw Fault(kCannotWrite, name_, systemReason(EBADF));
  pending_.clear();
  written_ = 0;
  if (io.ftruncate(fd_, length) != 0 || io.fsync(fd_) != 0) throw Fault(kCannotWrite, name_, systemReason(errno));
  committed_ = length;
}

void TextFileWriter::takeModeOf(const std::string& from) {
  struct stat st {};
  if (fd_ < 0 || ::stat(from.c_str(), &st) != 0) return;
  // The group first: a change of group may clear the set-group-ID bit that the mode sets.
  // Either may be refused (another's group, another's file): the file then keeps what it has.
  if (::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {}
  if (::fchmod(fd_, st.st_mode & 07777) != 0) {}
}

std::string linkTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void renameInto(const std::string& from, const std::string& to, const std::string& name) {
  FileIo& io = fileIo();
  // A new log in place of the one this process holds locked takes the lock with it.
  const int successor = StationLock::logSuccessor(from, to);
  const bool renamed = io.rename(from.c_str(), to.c_str()) == 0;
  const int err = errno;
  StationLock::adoptLog(successor, renamed);
  if (!renamed) throw Fault(kCannotWrite, name.empty() ? to : name, systemReason(err));
  // The rename itself must reach the disk too.
  const int dir = io.open(directoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir >= 0) {
    io.fsync(dir);
    io.close(dir);
  }
}

std::string scratchPathOf(const std::string& path) { return linkTarget(path) + ".new"; }

namespace {
// A file that is to be replaced must be a regular file: a new file renamed over a device
// or a FIFO (and its scratch file made beside it, in /dev perhaps) is never right.
const std::string& replaceable(const std::string& path) {
  if (platform::isSpecialFile(path)) throw Fault(kCannotWrite, path, platform::kNotRegularFile);
  return path;
}
}  // namespace

NewFile::NewFile(const std::string& path, const std::string& modeFrom)
    : path_(replaceable(path)),
      target_(linkTarget(path)),
      scratch_(scratchPathOf(path)),
      out_(scratch_, TextFileWriter::Mode::Write, path) {
  out_.takeModeOf(modeFrom.empty() ? target_ : modeFrom);
}

NewFile::~NewFile() {
  if (installed_) return;
  try {
    fileIo().unlink(scratch_.c_str());
  } catch (...) {
    // A destructor must not throw; a scratch file left behind is overwritten next time.
  }
}

void NewFile::install() {
  installWith([this](const std::string& scratch) { renameInto(scratch, target_, path_); });
}

void NewFile::installWith(const std::function<void(const std::string& scratch)>& put) {
  out_.close();
  put(scratch_);
  installed_ = true;
}

void replaceFile(const std::string& path, const std::function<void(TextFileWriter&)>& fill,
                 const std::string& modeFrom) {
  NewFile file(path, modeFrom);
  fill(file.out());
  file.install();
}

void copyFileInto(const std::string& from, TextFileWriter& out, bool closeLastLine, long long begin, long long end) {
  const platform::OpenedFile f = platform::openRegularFile(from, O_RDONLY);
  if (f.notRegular) throw Fault(kCannotRead, from, platform::kNotRegularFile);
  const int fd = f.fd;
  if (fd < 0) throw readFault(from, f.err);
  char buffer[1 << 16];
  off_t at = begin;
  while (end < 0 || at < end) {
    const size_t want = end < 0 ? sizeof buffer : static_cast<size_t>(std::min<long long>(sizeof buffer, end - at));
    const ssize_t n = ::pread(fd, buffer, want, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw readFault(from, err);
    }
    if (n == 0) break;
    out.write(std::string_view(buffer, static_cast<size_t>(n)));
    at += n;
  }
  const bool open = closeLastLine && lastLineOpen(fd, at);
  ::close(fd);
  if (open) out.write("\r\n");
}

void appendFile(const std::string& path, std::string_view text, const std::string& modeFrom) {
  TextFileWriter out(path, TextFileWriter::Mode::Append);
  if (out.created() && !modeFrom.empty()) out.takeModeOf(modeFrom);
  out.write(text);
  out.close();
}

std::string readFileFrom(const std::string& path, long long offset) {
  const platform::OpenedFile f = platform::openRegularFile(path, O_RDONLY);
  if (f.notRegular) throw Fault(kCannotRead, path, platform::kNotRegularFile);
  const int fd = f.fd;
  if (fd < 0) throw readFault(path, f.err);
  std::string text;
  char buffer[1 << 16];
  for (off_t at = offset;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw readFault(path, err);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  ::close(fd);
  return text;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void deleteFile(const std::string& path) {
  if (fileIo().unlink(path.c_str()) != 0 && errno != ENOENT) throw Fault(kCannotWrite, path, systemReason(errno));
}

}  // namespace velkar::core
