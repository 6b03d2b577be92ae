// Host names through the C library's resolver. Kept apart from the stream
// so that a static program that connects to numeric addresses only does
// not link getaddrinfo, which would need the shared NSS modules at run time.
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/port/tcp_stream.h"

namespace tavro::platform {

OpenedStream open_tcp_stream(const std::string& host, u16 port, double seconds) {
  const std::string name = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
    return {nullptr, name + ": " + ::gai_strerror(rc)};
  int err = ENOENT;
  int fd = -1;
  for (addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next)
    fd = connect_tcp_within(ai->ai_addr, ai->ai_addrlen, seconds, err);
  ::freeaddrinfo(found);
  if (fd < 0) return {nullptr, name + ": " + tcp_error(err)};
  return {std::make_unique<TcpStream>(fd), {}};
}

}  // namespace tavro::platform
