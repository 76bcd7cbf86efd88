// Where the keying daemon's datagrams come from and its answers go: the UDP socket, or
// a scripted fake in the tests.
#pragma once
#include <sys/socket.h>

#include <string>

#include "platform/system/clock.h"

namespace velkar::keyer {

/// The sender of a datagram, to answer it.
struct Peer {
  sockaddr_storage address{};
  socklen_t length = 0;
};

class Link {
 public:
  virtual ~Link() = default;
  /// The next waiting datagram, if there is one; never blocks.
  virtual bool receive(std::string& bytes, Peer& from) = 0;
  /// Sleeps until a datagram is waiting, a signal arrives or `timeout` has passed (a
  /// negative one: no limit).
  virtual void waitForDatagram(platform::Nanos timeout) = 0;
  /// Sends `text` to `to`; a lost answer is not a fault.
  virtual void reply(const Peer& to, const std::string& text) = 0;
};

/// The UDP socket, bound to `address` (IPv4 or IPv6) and `port`, non-blocking and
/// close-on-exec. Throws std::runtime_error with a message an operator can act on;
/// the port being taken (another keying daemon) says so.
class UdpLink final : public Link {
 public:
  UdpLink(const std::string& address, int port);
  ~UdpLink() override;
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;
  bool receive(std::string& bytes, Peer& from) override;
  void waitForDatagram(platform::Nanos timeout) override;
  /// Sleeps until a datagram is waiting, a signal arrives or the monotonic clock reaches
  /// `until`: the keying engine's waits sleep here, so an abort is seen the moment it comes.
  void waitUntil(platform::Nanos until);
  void reply(const Peer& to, const std::string& text) override;
  /// A descriptor that also ends the wait when readable (a signal handler's eventfd),
  /// so a signal between looking for it and sleeping is never missed.
  void setWakeFd(int fd) { wakeFd_ = fd; }

 private:
  int fd_ = -1;
  int wakeFd_ = -1;
};

}  // namespace velkar::keyer
