// The UDP socket of the keying daemon. Datagrams are read whole into a buffer of the
// largest UDP payload, so no datagram is ever cut short or read in pieces.
#include "keyer/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velkar::keyer {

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
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    const int err = errno;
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

void UdpLink::waitForDatagram() {
  pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  ::poll(p, wakeFd_ >= 0 ? 2 : 1, -1);  // a signal ends the wait too, and the caller looks at it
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
