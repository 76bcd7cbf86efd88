// The daemon's socket: a second daemon on the same port is refused, on the same
// loopback address or on another one.
#include "keyer/link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <stdexcept>

namespace velkar::keyer {
namespace {

/// A UDP port nothing is bound to now.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

bool ipv6Loopback() {
  const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

TEST(KeyerLink, ASecondDaemonOnTheSamePortIsRefusedOnAnyLoopbackAddress) {
  struct Case {
    const char* first;
    const char* second;
    bool refused;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", true}, {"127.0.0.1", "127.0.0.2", true}, {"127.0.0.3", "127.0.0.1", true},
      {"127.0.0.1", "::1", true},       {"::1", "127.0.0.1", true},       {"0.0.0.0", "127.0.0.2", true},
  };
  const bool v6 = ipv6Loopback();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    if (!v6 && (std::string(c.first) == "::1" || std::string(c.second) == "::1")) continue;
    const int port = freePort();
    UdpLink first(c.first, port);
    std::string error;
    try {
      UdpLink second(c.second, port);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(c.refused, error.find("already in use") != std::string::npos) << error;
  }
  // Another port on another loopback address is no conflict.
  const int port = freePort();
  UdpLink first("127.0.0.1", port);
  EXPECT_NO_THROW(UdpLink("127.0.0.2", freePort()));
}

}  // namespace
}  // namespace velkar::keyer
