#include "tests/link/fake_ultimate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace tavro::test {
namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
// The firmware reads at most 64 KiB of an upload back from its file; the
// fake takes bodies up to a megabyte (the RAM disk's size on a U2) and keeps
// the first 64 KiB, as the firmware does.
constexpr std::size_t kMaxBody = 1024 * 1024;
constexpr std::size_t kPostLimit = 65536;
constexpr std::size_t kPutLimit = 128;
// Master and 3.15 keep the last ten uploads and delete the older ones.
constexpr int kKeptUploads = 10;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string answer(int status, std::string_view reason, std::string_view type,
                   std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                     "\r\nConnection: close\r\nContent-Type: " + std::string(type) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  return head + std::string(body);
}

std::string json(int status, std::string_view reason, std::string_view body) {
  return answer(status, reason, "application/json", body);
}

// An answer in the firmware's JSON layout: "{ ", one member a line with
// " : " between key and value, the errors list last ("[  ]" when empty).
std::string firmware_json(int status, std::string_view reason,
                          const std::vector<std::pair<std::string, std::string>>& members,
                          std::string_view error = {}) {
  std::string body = "{ \n";
  for (const auto& [key, value] : members) body += "  \"" + key + "\" : \"" + value + "\",\n";
  body += error.empty() ? "  \"errors\" : [  ]\n}"
                        : "  \"errors\" : [ \"" + std::string(error) + "\" ]\n}";
  return json(status, reason, body);
}

std::string error_json(int status, std::string_view reason, std::string_view message) {
  return firmware_json(status, reason, {}, message);
}

// The HTTP layer's answer to a call it does not know: a status line and
// nothing else, closed.
constexpr std::string_view kBareNotFound = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";

// The value of a query argument, or "" with `found` false.
std::string argument(std::string_view query, std::string_view name, bool& found) {
  found = false;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      found = true;
      return eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
    }
  }
  return "";
}

// Hexadecimal digits only, as the firmware reads them.
bool hex_value(std::string_view text, unsigned& value) {
  if (text.empty() || text.size() > 8) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc{} && p == text.data() + text.size();
}

std::string range(unsigned first, unsigned last) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x-%04x", first, last);
  return text;
}

}  // namespace

FakeUltimate::FakeUltimate() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0)
    throw std::runtime_error("bind");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeUltimate::~FakeUltimate() {
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

void FakeUltimate::require_password(std::string password) {
  std::lock_guard lock(mutex_);
  password_ = std::move(password);
  check_password_ = true;
}

void FakeUltimate::set_fault(UltimateFault fault, int after) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  fault_after_ = after;
}

void FakeUltimate::set_delays(int slow_ms, int hold_ms) {
  std::lock_guard lock(mutex_);
  slow_ms_ = slow_ms;
  hold_ms_ = hold_ms;
}

void FakeUltimate::keep_every_upload(int room) {
  std::lock_guard lock(mutex_);
  keep_every_upload_ = true;
  upload_room_ = room;
}

int FakeUltimate::uploads_kept() {
  std::lock_guard lock(mutex_);
  return uploads_kept_;
}

std::array<std::uint8_t, 65536> FakeUltimate::memory() {
  std::lock_guard lock(mutex_);
  return memory_;
}

void FakeUltimate::fill(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < bytes.size() && address + i < memory_.size(); ++i)
    memory_[address + i] = bytes[i];
}

std::vector<FakeRequest> FakeUltimate::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

int FakeUltimate::resets() {
  std::lock_guard lock(mutex_);
  return resets_;
}

std::string FakeUltimate::write_reply(unsigned address, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.end(), memory_.begin() + address);
  return firmware_json(200, "OK",
                       {{"address",
                         range(address, static_cast<unsigned>(address + bytes.size() - 1))}});
}

// The firmware saves the body as a file first and reads it back: an upload
// that finds no room in /Temp was never saved, and is not found.
std::string FakeUltimate::post_writemem(std::string_view query, std::string_view body) {
  bool found = false;
  unsigned address = 0;
  if (!hex_value(argument(query, "address", found), address) || address > 0xFFFF)
    return error_json(400, "Bad Request", "Invalid address");
  if (body.empty()) return error_json(412, "Precondition Failed", "Expected Body, but got none.");
  if (keep_every_upload_) {
    if (uploads_kept_ >= upload_room_)
      return error_json(404, "Not Found", "Could not read data from attachment");
    ++uploads_kept_;
  } else {
    uploads_kept_ = std::min(uploads_kept_ + 1, kKeptUploads);
  }
  body = body.substr(0, kPostLimit);
  if (address + body.size() > 0x10000)
    return error_json(400, "Bad Request", "Memory write exceeds location $FFFF");
  return write_reply(address, body);
}

// The bytes as hex in the query, checked in the firmware's order.
std::string FakeUltimate::put_writemem(std::string_view query) {
  bool found = false;
  unsigned address = 0;
  std::string hex = argument(query, "data", found);
  if (!hex_value(argument(query, "address", found), address) || address > 0xFFFF)
    return error_json(400, "Bad Request", "Invalid address");
  std::size_t length = hex.size() / 2;
  if (length > kPutLimit)
    return error_json(400, "Bad Request",
                      "Maximum length of 128 bytes exceeded. Consider using POST method with "
                      "attachment.");
  if (length < 1)
    return error_json(400, "Bad Request", "Use this API call to write at least one byte!");
  if (address + length > 0x10000)
    return error_json(400, "Bad Request", "Memory write exceeds location $FFFF");
  std::string bytes;
  for (std::size_t i = 0; i < 2 * length; i += 2) {
    unsigned v = 0;
    for (std::size_t at : {i, i + 1})
      if (!hex_value(std::string_view(hex).substr(at, 1), v))
        return error_json(400, "Bad Request",
                          "Invalid char '" + hex.substr(at, 1) + "' at position " +
                              std::to_string(at) + ".");
    hex_value(std::string_view(hex).substr(i, 2), v);
    bytes += static_cast<char>(v);
  }
  return write_reply(address, bytes);
}

bool FakeUltimate::wait_readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

bool FakeUltimate::hold(int fd, int ms) {
  // Ends early when the client gives up and closes, so that the next
  // connection is served at once.
  char byte;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop_ && std::chrono::steady_clock::now() < until)
    if (wait_readable(fd, 20) && ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) <= 0) return false;
  return !stop_;
}

void FakeUltimate::serve() {
  while (!stop_) {
    if (!wait_readable(listener_, 20)) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    handle(fd);
    ::close(fd);
  }
}

void FakeUltimate::handle(int fd) {
  // Reads the head, then as much body as Content-Length says; a client
  // that stops sending is dropped after a second.
  std::string data;
  std::size_t head_end = std::string::npos;
  char buffer[8192];
  while (head_end == std::string::npos) {
    if (data.size() > kMaxHead || !wait_readable(fd, 1000)) return;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
    head_end = data.find("\r\n\r\n");
  }
  std::string_view head(data.data(), head_end);
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  std::size_t sp1 = request_line.find(' ');
  std::size_t sp2 = request_line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) {
    send_all(fd, answer(400, "Bad Request", "text/plain", "bad request line"));
    return;
  }
  FakeRequest request;
  request.method = std::string(request_line.substr(0, sp1));
  request.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
  std::size_t content_length = 0;
  std::string given_password;
  bool has_password = false;
  std::string_view rest = line_end == std::string_view::npos ? "" : head.substr(line_end + 2);
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string name = lower(line.substr(0, colon));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (name == "content-length")
      std::from_chars(value.data(), value.data() + value.size(), content_length);
    if (name == "x-password") {
      has_password = true;
      given_password = std::string(value);
    }
  }
  if (content_length > kMaxBody) {
    send_all(fd, error_json(413, "Payload Too Large", "Too large"));  // the fake's own limit
    return;
  }
  std::string body = data.substr(head_end + 4);
  while (body.size() < content_length) {
    if (!wait_readable(fd, 1000)) return;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  body.resize(std::min(body.size(), content_length));
  request.body_size = body.size();

  std::unique_lock lock(mutex_);
  request.password_ok = !check_password_ || (has_password && given_password == password_);
  int index = static_cast<int>(requests_.size());
  requests_.push_back(request);
  UltimateFault fault = index >= fault_after_ ? fault_ : UltimateFault::none;
  int slow_ms = slow_ms_;
  int hold_ms = hold_ms_;

  switch (fault) {
    case UltimateFault::no_answer:
      lock.unlock();
      hold(fd, hold_ms);
      return;
    case UltimateFault::close_mid_response:
      lock.unlock();
      send_all(fd,
               "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/json\r\n"
               "Content-Length: 40\r\n\r\n{\"errors\": ");
      return;
    case UltimateFault::malformed_json:
      lock.unlock();
      send_all(fd, json(200, "OK", "{\"errors\": [\"version\": "));
      return;
    case UltimateFault::wrong_status:
      lock.unlock();
      send_all(fd, answer(418, "I'm a teapot", "text/plain", "teapot"));
      return;
    case UltimateFault::slow_answer:
      lock.unlock();
      if (!hold(fd, slow_ms)) return;
      lock.lock();
      break;
    case UltimateFault::none: break;
  }

  if (!request.password_ok) {
    lock.unlock();
    send_all(fd, error_json(403, "Forbidden", "Forbidden."));
    return;
  }

  std::string_view target = request.target;
  std::size_t question = target.find('?');
  std::string_view path = target.substr(0, question);
  std::string_view query = question == std::string_view::npos ? "" : target.substr(question + 1);
  std::string reply;
  bool found = false;
  if (request.method == "GET" && path == "/v1/version") {
    reply = firmware_json(200, "OK", {{"version", "0.1"}});
  } else if (request.method == "POST" && path == "/v1/machine:writemem") {
    reply = post_writemem(query, body);
  } else if (request.method == "PUT" && path == "/v1/machine:writemem") {
    reply = put_writemem(query);
  } else if (request.method == "GET" && path == "/v1/machine:readmem") {
    unsigned address = 0;
    unsigned length = 256;
    bool has_length = false;
    std::string length_text = argument(query, "length", has_length);
    if (!hex_value(argument(query, "address", found), address) || address > 0xFFFF)
      reply = error_json(400, "Bad Request", "Invalid address");
    else if (has_length &&
             (std::from_chars(length_text.data(), length_text.data() + length_text.size(), length)
                      .ec != std::errc{} ||
              length < 1 || length > 65536))
      reply = error_json(400, "Bad Request", "Invalid length");
    else if (address + length > 0x10000)
      reply = error_json(400, "Bad Request", "Memory read exceeds location $FFFF");
    else
      reply = answer(200, "OK", "application/octet-stream",
                     std::string_view(reinterpret_cast<const char*>(memory_.data()) + address,
                                      length));
  } else if (request.method == "PUT" && path == "/v1/machine:reset") {
    ++resets_;
    reply = firmware_json(200, "OK", {});
  } else {
    reply = std::string(kBareNotFound);
  }
  lock.unlock();
  send_all(fd, reply);
}

}  // namespace tavro::test
