// A client for the REST API of the Ultimate boards (Ultimate 64, Ultimate-II+
// and their kin): the board's memory is read and written by DMA over plain
// HTTP, one request per connection. The calls used are GET /v1/version,
// PUT and POST /v1/machine:writemem, GET /v1/machine:readmem and
// PUT /v1/machine:reset.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/ultimate_password.h"
#include "platform/http.h"

namespace tavro::link {

inline constexpr int kUltimateDefaultPort = 80;

// Where a board is: "ultimate:HOST[:PORT]", HOST a name or an IPv4 address.
// An IPv6 address in brackets ("ultimate:[fe80::1]:8080") is read too, but
// reaches no board: their network stack listens on IPv4 only.
struct UltimateTarget {
  std::string host;  // as written, brackets of an IPv6 address included
  int port = kUltimateDefaultPort;
  friend bool operator==(const UltimateTarget&, const UltimateTarget&) = default;
};

struct TargetParse {
  std::optional<UltimateTarget> target;
  std::string error;  // why the text is no target, when it is not
};

// Whether the text names this kind of target at all: it starts "ultimate:".
bool is_ultimate_target(std::string_view text);
TargetParse parse_ultimate_target(std::string_view text);

// What an answer's JSON says: its "errors" list, and the string members the
// client reads ("version", "address").
struct ReplyJson {
  bool valid = false;  // a JSON object with an "errors" array of strings
  std::vector<std::string> errors;
  std::string version;
  std::string address;
};

// Parses an answer body. Never throws; deeply nested or malformed text is
// simply not valid.
ReplyJson parse_reply_json(std::string_view body);

// The one-line reason for an answer that is not a success, or "" for a
// success (a 2xx status whose JSON, when it is JSON, lists no errors).
// A 401 or 403 is always the password.
std::string reply_problem(int status, std::string_view content_type, std::string_view body);

// The limits of one request. A board that stops answering is given up
// within total_ms: two seconds, so that a lost link shows at once.
struct UltimateTimeouts {
  long connect_ms = 1000;
  long total_ms = 2000;
};

// Bytes per POST write: the firmware's limit, so that a run of addresses is
// one upload. Firmware up to 3.14e keeps every POST body as a file on its
// RAM disk and never deletes it; fewer uploads leave the board usable longer.
inline constexpr std::size_t kWriteBlock = 65536;
// Bytes a PUT write carries in its query, as hex: the firmware's limit.
// A PUT leaves no file behind, so short runs go this way.
inline constexpr std::size_t kPutBlock = 128;
// Bytes per read request; the documented maximum of some firmware.
inline constexpr std::size_t kReadBlock = 4096;

inline constexpr std::string_view kLinkLost = "link lost";

struct UltimateResult {
  bool ok = false;
  bool lost = false;  // the board stopped answering (or was never there)
  std::string error;  // one line, empty when ok
};

class UltimateClient {
 public:
  // The password, if any, is sent on every request as X-Password and is
  // never part of a message.
  UltimateClient(platform::Http& http, UltimateTarget target, std::optional<Secret> password,
                 UltimateTimeouts limits = {});

  // GET /v1/version: whether a board answers at all; on success `version`
  // holds the API version it names.
  UltimateResult version(std::string& version);

  // Writes the bytes from `address` on: up to kPutBlock bytes with one PUT,
  // more with one POST (a run never passes $FFFF, so it fits one). Bytes
  // past $FFFF are refused before anything is sent.
  UltimateResult write(std::uint16_t address, std::span<const std::uint8_t> bytes);

  // Reads `length` bytes from `address` on, in blocks of kReadBlock.
  UltimateResult read(std::uint16_t address, std::size_t length, std::vector<std::uint8_t>& out);

  UltimateResult reset();

  // The requests sent so far, and of them the POSTs with a body: the
  // uploads a board may keep (for the figures of the benchmark).
  std::size_t requests() const { return requests_; }
  std::size_t uploads() const { return uploads_; }

  const UltimateTarget& target() const { return target_; }

 private:
  UltimateResult call(const std::string& method, const std::string& path, std::string body,
                      platform::HttpResponse& response);

  platform::Http& http_;
  UltimateTarget target_;
  std::optional<Secret> password_;
  UltimateTimeouts limits_;
  std::size_t requests_ = 0;
  std::size_t uploads_ = 0;
};

}  // namespace tavro::link
