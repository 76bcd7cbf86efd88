// The texts of the file faults.
#include "core/fault.h"

#include <cerrno>
#include <cstring>

namespace velkar::core {

std::string systemReason(int err) { return std::strerror(err); }

std::string lineReason(long line) { return "line " + std::to_string(line); }

Fault readFault(const std::string& file, int err) {
  // ENOENT carries no reason, as the fault's own words already say it; another err, such as
  // EISDIR, adds the system's text.
  if (err == ENOENT) return Fault(kFileNotFound, file);
  return Fault(kCannotRead, file, systemReason(err));
}

}  // namespace velkar::core
