// A keying daemon (velkar-keyer or cwdaemon) run under the keying shim for the
// benchmarks: started on a free port with a faked serial device, fed datagrams, its DTR
// edges read back with their CLOCK_MONOTONIC stamps.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shim/keying_shim.h"

namespace velkar::bench {

/// CLOCK_MONOTONIC [ns], as the shim stamps.
inline std::int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

/// A daemon under the shim: started on a free port with the faked device, stopped with
/// SIGTERM (SIGKILL when that has not ended it in 3 s); its records are read from the
/// shared file. Its stdout is `stdoutFd` when given, /dev/null otherwise.
class Daemon {
 public:
  Daemon(const std::string& program, bool velkar, int wpm, int stdoutFd = -1) {
    char path[] = "/tmp/bench-keyer-XXXXXX";
    const int fd = mkstemp(path);
    recordPath_ = path;
    if (fd < 0 || ftruncate(fd, sizeof(ShimLog)) != 0) std::exit(1);
    void* p = mmap(nullptr, sizeof(ShimLog), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    log_ = static_cast<ShimLog*>(p);
    static std::mt19937 rng(static_cast<unsigned>(getpid()));
    port_ = 20000 + static_cast<int>(rng() % 20000);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(stdoutFd >= 0 ? stdoutFd : devnull, 1);
      dup2(devnull, 2);
      setenv("LD_PRELOAD", KEYING_SHIM_PATH, 1);
      setenv("KEYING_SHIM_FILE", recordPath_.c_str(), 1);
      setenv("KEYING_SHIM_DEVICE", "/dev/ttyS77", 1);
      const std::string portText = std::to_string(port_), wpmText = std::to_string(wpm);
      if (velkar)
        execl(program.c_str(), program.c_str(), "-n", "-d", "ttyS77", "-p", portText.c_str(), "-s", wpmText.c_str(),
              "-x", "n", static_cast<char*>(nullptr));
      else
        execlp(program.c_str(), program.c_str(), "-n", "-d", "ttyS77", "-p", portText.c_str(), "-s", wpmText.c_str(),
               "-x", "n", static_cast<char*>(nullptr));
      _exit(127);
    }
    sock_ = socket(AF_INET, SOCK_DGRAM, 0);
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<uint16_t>(port_));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // up and listening
  }
  ~Daemon() {
    kill(pid_, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 300 && !(ended = waitpid(pid_, nullptr, WNOHANG) != 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    munmap(log_, sizeof(ShimLog));
    unlink(recordPath_.c_str());
    close(sock_);
  }
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;

  /// Sends one datagram; the time just before it leaves.
  std::int64_t send(const std::string& bytes) {
    const std::int64_t t = nowNs();
    sendto(sock_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    return t;
  }
  /// Every write to the modem lines so far (time, DTR level). Nothing is merged: an
  /// abort's key-up on a line already up is still its answer.
  std::vector<std::pair<std::int64_t, bool>> edges() const {
    std::vector<std::pair<std::int64_t, bool>> out;
    const std::uint64_t n = std::min<std::uint64_t>(__atomic_load_n(&log_->count, __ATOMIC_ACQUIRE), kShimCapacity);
    for (std::uint64_t i = 0; i < n; ++i) {
      const ShimRecord& r = log_->records[i];
      if (r.kind == kShimModem) out.push_back({r.ns, (r.value & TIOCM_DTR) != 0});
    }
    return out;
  }
  /// Process CPU time so far [s].
  double cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream f(s.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && (f >> field); ++i) {
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  pid_t pid() const { return pid_; }
  int port() const { return port_; }
  bool alive() const { return kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  std::string recordPath_;
  ShimLog* log_ = nullptr;
  int port_ = 0;
  pid_t pid_ = -1;
  int sock_ = -1;
  sockaddr_in to_{};
};

/// Level changes only.
inline std::vector<std::pair<std::int64_t, bool>> changes(const std::vector<std::pair<std::int64_t, bool>>& all) {
  std::vector<std::pair<std::int64_t, bool>> out;
  for (const auto& e : all)
    if (out.empty() ? e.second : e.second != out.back().second) out.push_back(e);
  return out;
}

}  // namespace velkar::bench
