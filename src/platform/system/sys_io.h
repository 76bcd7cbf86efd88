// A thin seam over the system calls the device backends make (open, close, ioctl,
// read, write and the two termios calls), so tests can record the exact sequence and
// inject errors. Every call has the system's contract: -1 with errno set on failure.
#pragma once
#include <termios.h>

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace velkar::platform {

/// The message for a device that could not be opened or claimed: `missing` says what to
/// check when it is not there, `group` names the group that gives access.
std::string deviceError(const std::string& device, int err, const std::string& missing, const std::string& group);

class SysIo {
 public:
  virtual ~SysIo() = default;
  /// open(2).
  virtual int open(const char* path, int flags) = 0;
  /// close(2).
  virtual int close(int fd) = 0;
  /// ioctl(2) with a pointer argument (nullptr for requests that take none).
  virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
  /// read(2).
  virtual ssize_t read(int fd, void* buf, std::size_t count) = 0;
  /// write(2).
  virtual ssize_t write(int fd, const void* buf, std::size_t count) = 0;
  /// tcgetattr(3).
  virtual int tcgetattr(int fd, termios* t) = 0;
  /// tcsetattr(3).
  virtual int tcsetattr(int fd, int action, const termios* t) = 0;
};

/// The real system calls; one instance for the whole process (it holds no state).
SysIo& systemIo();

}  // namespace velkar::platform
