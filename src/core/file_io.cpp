// The real file system calls, and the pointer to the FileIo in use.
#include "core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace velkar::core {

namespace {

class SystemFiles final : public FileIo {
 public:
  // The leading :: picks the system call; a bare open here would be this method calling itself
  // without end.
  int open(const char* path, int flags, mode_t mode) override { return ::open(path, flags, mode); }
  ssize_t write(int fd, const void* buf, std::size_t count) override { return ::write(fd, buf, count); }
  int fsync(int fd) override { return ::fsync(fd); }
  int ftruncate(int fd, off_t length) override { return ::ftruncate(fd, length); }
  int close(int fd) override { return ::close(fd); }
  int rename(const char* from, const char* to) override { return std::rename(from, to); }
  int unlink(const char* path) override { return ::unlink(path); }
  int link(const char* from, const char* to) override { return ::link(from, to); }
};

// Null stands for systemFiles(), so fileIo() works with nothing set up.
FileIo* gCurrent = nullptr;

}  // namespace

FileIo& systemFiles() {
  static SystemFiles files;
  return files;
}

FileIo& fileIo() { return gCurrent ? *gCurrent : systemFiles(); }

// Saving the old pointer before replacing it lets scopes nest; io is held by address and must
// outlive this object.
ScopedFileIo::ScopedFileIo(FileIo& io) : previous_(gCurrent) { gCurrent = &io; }

// Nested scopes must end in reverse order, or a replaced FileIo comes back into use.
ScopedFileIo::~ScopedFileIo() { gCurrent = previous_; }

}  // namespace velkar::core
