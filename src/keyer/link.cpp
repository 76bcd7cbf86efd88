// The UDP socket of the keying daemon. Datagrams are read whole into a buffer of the
// largest UDP payload, so no datagram is ever cut short or read in pieces.
#include "keyer/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velkar::keyer {

namespace {

/// An address as /proc/net/udp prints it (32-bit words in hex, each in host order) back
/// into its bytes.
bool addressBytes(const std::string& hex, unsigned char* out, std::size_t size) {
  if (hex.size() != size * 2) return false;
  for (std::size_t w = 0; w < size / 4; ++w) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const char c = hex[w * 8 + i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      word = word << 4 | static_cast<std::uint32_t>(d);
    }
    std::memcpy(out + w * 4, &word, 4);
  }
  return true;
}

bool loopbackOrAny(const unsigned char* a, bool v6) {
  if (!v6) return a[0] == 127 || (a[0] | a[1] | a[2] | a[3]) == 0;
  in6_addr v{};
  std::memcpy(&v, a, sizeof v);
  if (IN6_IS_ADDR_LOOPBACK(&v) || IN6_IS_ADDR_UNSPECIFIED(&v)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v) && loopbackOrAny(a + 12, false);
}

/// Whether a UDP socket other than inode `self` is bound to `port` on a loopback
/// address, or on every address, in IPv4 or IPv6.
bool otherOnLoopback(int port, ino_t self) {
  for (const bool v6 : {false, true}) {
    std::ifstream in(v6 ? "/proc/net/udp6" : "/proc/net/udp");
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long long inode = 0;
      if (!(f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      const auto colon = local.find(':');
      if (colon == std::string::npos || std::stoi(local.substr(colon + 1), nullptr, 16) != port) continue;
      unsigned char address[16];
      if (!addressBytes(local.substr(0, colon), address, v6 ? 16 : 4)) continue;
      if (inode != self && loopbackOrAny(address, v6)) return true;
    }
  }
  return false;
}

}  // namespace

UdpLink::UdpLink(const std::string& address, int port) {
  sockaddr_storage addr{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v6;
  } else {
    throw std::runtime_error("not an address to listen on: " + address);
  }
  fd_ = ::socket(addr.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot open a UDP socket: ") + std::strerror(errno));
  // No SO_REUSEADDR: a second daemon on the port must fail here, not share the datagrams.
  int err = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) == 0 ? 0 : errno;
  // A second daemon on another loopback address (127.0.0.2, ::1) binds, but loggers on
  // this machine would reach only one of the two: refused as on the same address.
  struct stat self {};
  const bool loopback =
      addr.ss_family == AF_INET ? (ntohl(v4->sin_addr.s_addr) >> 24) == 127 : IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr) != 0;
  if (err == 0 && loopback && ::fstat(fd_, &self) == 0 && otherOnLoopback(port, self.st_ino)) err = EADDRINUSE;
  if (err != 0) {
    ::close(fd_);
    fd_ = -1;
    const std::string where = address + " port " + std::to_string(port);
    if (err == EADDRINUSE)
      throw std::runtime_error("UDP " + where +
                               " is already in use: another keying daemon (velkar-keyer or cwdaemon) is running; "
                               "stop it or choose another port with -p");
    if (err == EADDRNOTAVAIL) throw std::runtime_error(address + " is not an address of this machine");
    throw std::runtime_error("cannot listen on UDP " + where + ": " + std::strerror(err));
  }
}

UdpLink::~UdpLink() {
  if (fd_ >= 0) ::close(fd_);
}

bool UdpLink::receive(std::string& bytes, Peer& from) {
  static char buffer[65536];
  for (;;) {
    from.length = sizeof from.address;
    const ssize_t n =
        ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from.address), &from.length);
    if (n >= 0) {
      bytes.assign(buffer, static_cast<size_t>(n));
      return true;
    }
    if (errno == EINTR) continue;
    return false;  // nothing waiting (or a transient error; the next poll tells)
  }
}

void UdpLink::waitForDatagram(platform::Nanos timeout) {
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const int ms = timeout.count() < 0 ? -1 : static_cast<int>((timeout.count() + 999'999) / 1'000'000);
  ::poll(p, wakeFd_ >= 0 ? 2 : 1, ms);  // a signal ends the wait too, and the caller looks at it
}

void UdpLink::waitUntil(platform::Nanos until) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left = until.count() - (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  if (left <= 0) return;
  const timespec timeout{static_cast<time_t>(left / 1000000000LL), static_cast<long>(left % 1000000000LL)};
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  ::ppoll(p, wakeFd_ >= 0 ? 2 : 1, &timeout, nullptr);
}

void UdpLink::reply(const Peer& to, const std::string& text) {
  ::sendto(fd_, text.data(), text.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.address), to.length);
}

}  // namespace velkar::keyer
