// flock on the lock file; the holder is found in /proc/locks by the file's inode, or,
// failing that, read from the file.
#include "core/station_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/fault.h"
#include "platform/system/regular_file.h"

namespace velkar::core {

namespace {

std::string lockPath(const std::string& dir) {
  if (dir.empty() || dir == ".") return kLockFile;
  return dir.back() == '/' ? dir + kLockFile : dir + "/" + kLockFile;
}

std::string programOf(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The station lock of this process that writes, for the renames and writes of its log.
StationLock* gWriter = nullptr;

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The process that holds a lock on the file open at `fd`, as "velkar (process 1234)";
// with `readNote`, the note in the file names it when /proc/locks does not.
std::string holderOf(int fd, bool readNote = true) {
  struct stat st {};
  long pid = 0;
  std::string program;
  if (::fstat(fd, &st) == 0) {
    // Lines such as "1: FLOCK  ADVISORY  WRITE 1234 08:01:56789 0 EOF"; waiters have "->".
    std::ifstream locks("/proc/locks");
    for (std::string line; pid == 0 && std::getline(locks, line);) {
      if (line.find("->") != std::string::npos || line.find("FLOCK") == std::string::npos) continue;
      std::istringstream in(line);
      std::string number, type, advisory, access, where;
      long holder = 0;
      in >> number >> type >> advisory >> access >> holder >> where;
      unsigned major = 0, minor = 0;
      unsigned long inode = 0;
      if (std::sscanf(where.c_str(), "%x:%x:%lu", &major, &minor, &inode) != 3) continue;
      if (inode == st.st_ino && major == ::major(st.st_dev) && minor == ::minor(st.st_dev)) pid = holder;
    }
  }
  if (pid != 0) {
    program = programOf(pid);
  } else if (readNote) {
    // What the holder wrote: "<pid> <program>".
    char text[128] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n > 0) {
      std::istringstream in(std::string(text, static_cast<size_t>(n)));
      in >> pid >> program;
    }
  }
  if (pid == 0) return "another process";
  return (program.empty() ? std::string("process ") : program + " (process ") + std::to_string(pid) +
         (program.empty() ? "" : ")");
}

}  // namespace

StationLock::StationLock(const std::string& dir, Kind kind, const std::string& program) : kind_(kind) {
  const std::string path = lockPath(dir);
  logPath_ = dir.empty() || dir == "." ? std::string(kLogFileName)
                                       : (dir.back() == '/' ? dir + kLogFileName : dir + "/" + kLogFileName);
  // The lock file follows the directory: its group, and writable by the group where the
  // directory is, so that every operator who may work in the station may take the lock.
  struct stat where {};
  const bool dirKnown = ::stat(dir.empty() ? "." : dir.c_str(), &where) == 0;
  const mode_t mode = dirKnown && (where.st_mode & S_IWGRP) ? 0664 : 0644;
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd_ >= 0) {
    if (dirKnown && ::fchown(fd_, static_cast<uid_t>(-1), where.st_gid) != 0) {
      // Not a group of ours: it keeps the group it was made with.
    }
    if (::fchmod(fd_, mode) != 0) {
      // The umask's mode stays; a refusal names the reason to the next operator.
    }
  } else {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  // A lock file that this operator may not write is still a lock: flock needs only a
  // descriptor, so it is taken read-only, without the holder's note.
  if (fd_ < 0 && errno == EACCES) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0 && kind == Kind::Shared) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
  }
  if (fd_ < 0) throw Fault(kCannotWrite, path, systemReason(errno));
  const int op = (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd_, op) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    std::string reason = err == EWOULDBLOCK ? "held by " + holderOf(fd_) : systemReason(err);
    ::close(fd_);
    fd_ = -1;
    throw Fault(kStationInUse, path, reason);
  }
  if (kind == Kind::Exclusive) {
    const std::string text = std::to_string(::getpid()) + " " + program + "\n";
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      // The lock holds without the note; a refusal then finds the holder in /proc/locks.
    }
  }
  try {
    lockLog(kind);
  } catch (...) {
    if (fd_ >= 0) ::close(fd_);
    throw;
  }
  if (kind == Kind::Exclusive) {
    previous_ = gWriter;
    gWriter = this;
  }
}

void StationLock::lockLog(Kind kind) {
  // Only a regular file is opened: a device is never opened here, and what is not a
  // regular file is refused by name where it is read.
  const platform::OpenedFile f = platform::openRegularFile(logPath_, O_RDONLY);
  const int fd = f.fd;
  if (fd < 0) return;  // no log to lock: the station reports that itself
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  const int op = (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    std::string reason = err == EWOULDBLOCK ? "held by " + holderOf(fd, false) : systemReason(err);
    ::close(fd);
    throw Fault(kStationInUse, logPath_, reason);
  }
  if (logFd_ >= 0) ::close(logFd_);
  logFd_ = fd;
}

StationLock::~StationLock() {
  if (gWriter == this) gWriter = previous_;
  if (logFd_ >= 0) ::close(logFd_);
  if (fd_ >= 0) ::close(fd_);
}

int StationLock::logSuccessor(const std::string& from, const std::string& to) {
  if (!gWriter || gWriter->logFd_ < 0) return -1;
  struct stat locked {
  }, target{};
  if (::fstat(gWriter->logFd_, &locked) != 0 || ::stat(to.c_str(), &target) != 0 || !sameFile(locked, target))
    return -1;
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // A file just written that no one else knows yet: the lock is free.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void StationLock::adoptLog(int successor, bool renamed) {
  if (successor < 0) return;
  if (!renamed || !gWriter) {
    ::close(successor);
    return;
  }
  ::close(gWriter->logFd_);
  gWriter->logFd_ = successor;
}

void StationLock::followLog() {
  if (!gWriter) return;
  struct stat now {
  }, locked{};
  if (::stat(gWriter->logPath_.c_str(), &now) != 0) return;  // gone: the write makes it anew
  if (gWriter->logFd_ >= 0 && ::fstat(gWriter->logFd_, &locked) == 0 && sameFile(now, locked)) return;
  gWriter->lockLog(Kind::Exclusive);
}

}  // namespace velkar::core
