// One station at a time: a lock (flock) on velkar.lock in the station directory, and one
// on the log file itself, so that two station directories sharing one log.dat by a link,
// or a station whose velkar.lock was deleted, cannot both write it. The station and the
// velkar-log commands that write hold them exclusively, the commands that only read
// share them. The locks end with the process, however it ends; the holder's process id
// and program are written into velkar.lock so that a refusal can name them. A log the
// holder replaces itself (a rename over it) keeps the lock: it is taken on the new file
// before the rename.
#pragma once
#include <string>

namespace velkar::core {

inline constexpr const char* kLockFile = "velkar.lock";
/// The log file, locked beside the directory (the logbook names it too).
inline constexpr const char* kLogFileName = "log.dat";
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

  /// Before `from` is renamed over `to`: when `to` is the log this process holds
  /// exclusively, `from` is locked in its place (a descriptor for adoptLog), else -1.
  static int logSuccessor(const std::string& from, const std::string& to);
  /// After the rename (`renamed`): the successor's lock becomes the log's; else it is let go.
  static void adoptLog(int successor, bool renamed);
  /// Before the log is written: when the log file was replaced from outside since it was
  /// locked (an editor, sed -i), the lock moves to the one there now; throws Fault
  /// "Station in use" when another process holds that one.
  static void followLog();

 private:
  void lockLog(Kind kind);

  int fd_ = -1;
  int logFd_ = -1;  // the log file, locked; -1 when there was none to lock
  std::string logPath_;
  Kind kind_;
  StationLock* previous_ = nullptr;
};

}  // namespace velkar::core
