// Opening a file that must be a regular file: a station file, a waveform. A name that
// leads (after links) to a device, a FIFO or a socket is refused before it is opened, so
// that nothing waits on a FIFO's writer, reads an endless device or triggers a device's
// open; it is checked again on the open file, so a swap in between is caught too.
#pragma once
#include <string>

namespace velkar::platform {

inline constexpr const char* kNotRegularFile = "not a regular file (a device, FIFO or socket)";

struct OpenedFile {
  int fd = -1;              // the open file, or -1
  int err = 0;              // the system's reason when it could not be opened
  bool notRegular = false;  // it is there but is not a regular file (nor a directory)
};

/// Opens `path` with `flags` (O_CLOEXEC and O_NONBLOCK added) when it is a regular file
/// or a directory (which the caller refuses in its own words); a missing file with
/// O_CREAT is made. Never waits.
OpenedFile openRegularFile(const std::string& path, int flags, unsigned mode = 0);
/// True when `path` (links followed) exists and is neither a regular file nor a directory.
bool isSpecialFile(const std::string& path);

}  // namespace velkar::platform
