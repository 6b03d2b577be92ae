// A TCP connection as a platform::Stream, for the emulator's monitor. The
// connect itself has a time limit, so an address that swallows packets
// cannot hold the caller past it.
#pragma once

#include <string>

#include "platform/stream.h"

struct sockaddr;

namespace tavro::platform {

class TcpStream final : public Stream {
 public:
  /// Takes over a connected socket.
  explicit TcpStream(int fd);
  ~TcpStream() override;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  bool send(std::string_view bytes) override;
  Read receive(std::string& into, double seconds) override;
  const std::string& closed_reason() const override { return closed_reason_; }

 private:
  void close_with(const std::string& why);

  int fd_;
  std::string closed_reason_;
};

/// Connects to host (a name or a numeric IPv4/IPv6 address) at port within
/// `seconds`; never throws. Fits platform::StreamOpener. Names are looked
/// up through getaddrinfo (tcp_lookup.cpp).
OpenedStream open_tcp_stream(const std::string& host, u16 port, double seconds);

/// The same for a numeric IPv4 or IPv6 address only, without the resolver:
/// for a static program. A name is refused as "not a numeric address".
OpenedStream open_tcp_address(const std::string& host, u16 port, double seconds);

/// Whether host is a numeric IPv4 or IPv6 address.
bool is_numeric_address(const std::string& host);

/// The connect both openers share: a socket connected to `address` within
/// `seconds`, or -1 with the errno value in `err`.
int connect_tcp_within(const sockaddr* address, unsigned length, double seconds, int& err);
/// A short reason for a socket's errno value ("refused", "no answer").
std::string tcp_error(int err);

}  // namespace tavro::platform
