#include "platform/port/tcp_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tavro::platform {

namespace {

int poll_ms(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<int>(std::ceil(std::min(seconds, 60.0) * 1000.0));
}

std::string socket_error(int err) {
  switch (err) {
    case ECONNREFUSED: return "refused";
    case ETIMEDOUT: return "no answer";
    case EHOSTUNREACH:
    case ENETUNREACH: return "unreachable";
    case ECONNRESET:
    case EPIPE: return "closed the connection";
    default: return std::strerror(err);
  }
}

}  // namespace

// A non-blocking connect, waited for with poll: connect(2) alone can block
// for minutes on an address that drops packets.
int connect_tcp_within(const sockaddr* address, unsigned length, double seconds, int& err) {
  int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) {
    err = errno;
    return -1;
  }
  if (::connect(fd, address, length) != 0) {
    if (errno != EINPROGRESS) {
      err = errno;
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int n = ::poll(&p, 1, poll_ms(seconds));
    socklen_t len = sizeof err;
    if (n <= 0) {
      err = n == 0 ? ETIMEDOUT : errno;
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
      err = errno;
    }
    if (err != 0) {
      ::close(fd);
      return -1;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  int one = 1;  // requests are small and each waits for its reply
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A far end that stops reading cannot block a send for longer than this.
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

std::string tcp_error(int err) { return socket_error(err); }

TcpStream::TcpStream(int fd) : fd_(fd) {}

TcpStream::~TcpStream() {
  if (fd_ >= 0) ::close(fd_);
}

void TcpStream::close_with(const std::string& why) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (closed_reason_.empty()) closed_reason_ = why;
}

bool TcpStream::send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      close_with(errno == EAGAIN || errno == EWOULDBLOCK ? "stopped reading" : socket_error(errno));
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

Stream::Read TcpStream::receive(std::string& into, double seconds) {
  if (fd_ < 0) return Read::kClosed;
  pollfd p{fd_, POLLIN, 0};
  int n = ::poll(&p, 1, poll_ms(seconds));
  if (n < 0)
    return errno == EINTR ? Read::kNothing : (close_with(std::strerror(errno)), Read::kClosed);
  if (n == 0) return Read::kNothing;
  char buffer[16384];
  ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
    return Read::kData;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return Read::kNothing;
  close_with(got == 0 ? "closed the connection" : socket_error(errno));
  return Read::kClosed;
}

bool is_numeric_address(const std::string& host) {
  in6_addr v6{};
  in_addr v4{};
  return ::inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

OpenedStream open_tcp_address(const std::string& host, u16 port, double seconds) {
  const std::string name = host + ":" + std::to_string(port);
  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* address = nullptr;
  unsigned length = 0;
  if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    address = reinterpret_cast<const sockaddr*>(&v4);
    length = sizeof v4;
  } else if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    address = reinterpret_cast<const sockaddr*>(&v6);
    length = sizeof v6;
  } else {
    return {nullptr, name + ": not a numeric address"};
  }
  int err = 0;
  int fd = connect_tcp_within(address, length, seconds, err);
  if (fd < 0) return {nullptr, name + ": " + socket_error(err)};
  return {std::make_unique<TcpStream>(fd), {}};
}

}  // namespace tavro::platform
