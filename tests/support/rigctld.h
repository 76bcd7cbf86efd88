// A private rigctld with Hamlib's dummy rig, on a free port of 127.0.0.1, keyed by CAT
// (-P RIG) so that its PTT can be read back; stopped by pid. Tests that need it skip
// when rigctld is not installed.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

namespace velkar::testing {

/// True once `done` is, looking every 50 ms for up to ten seconds (a rig answers on its
/// own thread, and a loaded machine is slow).
bool eventually(const std::function<bool()>& done);

class Rigctld {
 public:
  /// Starts it; running() says whether it answers.
  Rigctld();
  ~Rigctld() { stop(); }
  Rigctld(const Rigctld&) = delete;
  Rigctld& operator=(const Rigctld&) = delete;

  /// True when rigctl and rigctld are installed.
  static bool installed();
  bool running() const { return pid_ > 0; }
  /// Starts it again on the same port (after stop); true when it answers.
  bool start();
  /// Ends it (SIGTERM, then waits for it).
  void stop();
  int port() const { return port_; }
  /// "net:127.0.0.1:PORT", as --rig takes it.
  std::string rigOption() const { return "net:127.0.0.1:" + std::to_string(port_); }
  /// Runs `rigctl -m 2 -r 127.0.0.1:PORT <command>` and returns its output, trimmed.
  std::string rigctl(const std::string& command) const;

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace velkar::testing
