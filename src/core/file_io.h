// The system calls that change station files (open, write, fsync, ftruncate, close,
// rename, unlink, link), behind one small interface so that tests can fail a chosen
// write, run out of space at a chosen byte or stop the program there. Every call has the
// system's contract: -1 with errno set on failure. Reading goes to the system directly.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace velkar::core {

class FileIo {
 public:
  virtual ~FileIo() = default;
  /// open(2) with a mode for files it creates.
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  /// write(2).
  virtual ssize_t write(int fd, const void* buf, std::size_t count) = 0;
  /// fsync(2).
  virtual int fsync(int fd) = 0;
  /// ftruncate(2).
  virtual int ftruncate(int fd, off_t length) = 0;
  /// close(2).
  virtual int close(int fd) = 0;
  /// rename(2).
  virtual int rename(const char* from, const char* to) = 0;
  /// unlink(2).
  virtual int unlink(const char* path) = 0;
  /// link(2).
  virtual int link(const char* from, const char* to) = 0;
};

/// The real system calls (stateless; one for the whole process).
FileIo& systemFiles();
/// The calls every station file write goes through: systemFiles() unless a test put
/// another in place.
FileIo& fileIo();

/// Puts `io` in place of the current FileIo for as long as it lives.
class ScopedFileIo {
 public:
  explicit ScopedFileIo(FileIo& io);
  ~ScopedFileIo();
  ScopedFileIo(const ScopedFileIo&) = delete;
  ScopedFileIo& operator=(const ScopedFileIo&) = delete;

 private:
  FileIo* previous_;
};

}  // namespace velkar::core
