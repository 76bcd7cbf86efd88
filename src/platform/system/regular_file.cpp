// stat before the open (no open of a device at all), fstat after it (the file opened is
// the one checked).
#include "platform/system/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velkar::platform {

namespace {
bool special(const struct stat& st) { return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode); }
}  // namespace

bool isSpecialFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && special(st);
}

OpenedFile openRegularFile(const std::string& path, int flags, unsigned mode) {
  OpenedFile f;
  if (isSpecialFile(path)) {
    f.notRegular = true;
    return f;
  }
  f.fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  if (f.fd < 0) {
    f.err = errno;
    return f;
  }
  struct stat st {};
  if (::fstat(f.fd, &st) == 0 && special(st)) {
    ::close(f.fd);
    f.fd = -1;
    f.notRegular = true;
  }
  return f;
}

}  // namespace velkar::platform
