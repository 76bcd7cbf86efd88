// One station at a time: a lock (flock) on velkar.lock in the station directory. The
// station and the velkar-log commands that write hold it exclusively, the commands that
// only read share it. The lock ends with the process, however it ends; the holder's
// process id and program are written into the file so that a refusal can name them.
#pragma once
#include <string>

namespace velkar::core {

inline constexpr const char* kLockFile = "velkar.lock";
inline constexpr const char* kStationInUse = "Station in use";

class StationLock {
 public:
  enum class Kind { Exclusive, Shared };
  /// Locks the station directory `dir` for `program` ("velkar"); throws Fault "Station
  /// in use" naming the process that holds it, or "Cannot write file" when an exclusive
  /// lock file cannot be made. A shared lock in a directory that cannot be written is
  /// taken without a file (no writer can work there either).
  StationLock(const std::string& dir, Kind kind, const std::string& program);
  ~StationLock();
  StationLock(const StationLock&) = delete;
  StationLock& operator=(const StationLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace velkar::core
