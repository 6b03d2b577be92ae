#include "link/ultimate_api.h"

#include <charconv>
#include <cstdio>

namespace tavro::link {
namespace {

constexpr std::string_view kPrefix = "ultimate:";
constexpr std::string_view kForm = " (ultimate:HOST[:PORT])";

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool ipv6_char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

// A message quotes outside text only as printable ASCII, cut to fit a line.
std::string printable(std::string_view text, std::size_t limit = 80) {
  std::string out;
  for (char c : text) {
    if (out.size() >= limit) {
      out += "...";
      break;
    }
    out += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return out;
}

// --- a small JSON reader: enough to walk any document and keep the top
// level's string and string-array members.

constexpr int kMaxDepth = 32;

class Json {
 public:
  explicit Json(std::string_view text) : s_(text) {}

  bool document(ReplyJson& out) {
    space();
    if (!peek('{')) return false;
    bool have_errors = false;
    if (!object(0, &out, &have_errors)) return false;
    space();
    return i_ == s_.size() && have_errors;
  }

 private:
  bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool eat(char c) {
    space();
    if (!peek(c)) return false;
    ++i_;
    return true;
  }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  static void utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool string(std::string* out) {
    space();
    if (!peek('"')) return false;
    ++i_;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (out) *out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          if (s_.size() - i_ < 4) return false;
          unsigned cp = 0;
          auto [p, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, cp, 16);
          if (ec != std::errc{} || p != s_.data() + i_ + 4) return false;
          i_ += 4;
          // Surrogate halves stand alone here: the board's messages are ASCII.
          if (out) utf8(*out, cp);
          continue;
        }
        default: return false;
      }
      if (out) *out += plain;
    }
    return false;
  }

  bool number() {
    std::size_t start = i_;
    if (peek('-')) ++i_;
    while (i_ < s_.size() && ((s_[i_] >= '0' && s_[i_] <= '9') || s_[i_] == '.' || s_[i_] == 'e' ||
                              s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
      ++i_;
    std::size_t digits = i_ - start;
    return digits > 0 && !(digits == 1 && s_[start] == '-');
  }

  bool value(int depth) {
    if (depth > kMaxDepth) return false;
    space();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') return object(depth + 1, nullptr, nullptr);
    if (c == '[') return array(depth + 1, nullptr, nullptr);
    if (c == '"') return string(nullptr);
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number();
  }

  // An array; with `strings`, every element must be a string and is kept.
  bool array(int depth, std::vector<std::string>* strings, bool* all_strings) {
    if (depth > kMaxDepth || !eat('[')) return false;
    if (all_strings) *all_strings = true;
    if (eat(']')) return true;
    do {
      space();
      if (peek('"')) {
        std::string item;
        if (!string(strings ? &item : nullptr)) return false;
        if (strings) strings->push_back(std::move(item));
      } else {
        if (all_strings) *all_strings = false;
        if (!value(depth)) return false;
      }
    } while (eat(','));
    return eat(']');
  }

  // An object; `top` receives the members of the outermost one.
  bool object(int depth, ReplyJson* top, bool* have_errors) {
    if (depth > kMaxDepth || !eat('{')) return false;
    if (eat('}')) return true;
    do {
      std::string key;
      if (!string(&key) || !eat(':')) return false;
      space();
      if (top && key == "errors" && peek('[')) {
        bool all = false;
        top->errors.clear();
        if (!array(depth + 1, &top->errors, &all)) return false;
        *have_errors = all;
      } else if (top && (key == "version" || key == "address") && peek('"')) {
        std::string& slot = key == "version" ? top->version : top->address;
        slot.clear();
        if (!string(&slot)) return false;
      } else if (!value(depth)) {
        return false;
      }
    } while (eat(','));
    return eat('}');
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// By the header alone: memory read back may well start with '{'.
bool is_json(std::string_view content_type) {
  return content_type.substr(0, 16) == "application/json";
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// A board's own message is quoted whole, up to a length no message of
// theirs comes near.
constexpr std::size_t kMessageLimit = 200;

// What a board answers to an upload it could not keep. Up to 3.14e every
// upload stays on the board's RAM disk, and once its root is full every
// upload gets this answer until the board is powered off and on.
constexpr std::string_view kUploadNotRead = "Could not read data from attachment";
constexpr std::string_view kUploadsFullHint =
    "; its RAM disk may be full of earlier uploads (firmware up to 3.14e keeps them all), "
    "so power the board off and on";

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

UltimateResult fine() { return {true, false, ""}; }
UltimateResult problem(std::string error) { return {false, false, std::move(error)}; }

}  // namespace

bool is_ultimate_target(std::string_view text) { return text.substr(0, kPrefix.size()) == kPrefix; }

TargetParse parse_ultimate_target(std::string_view text) {
  TargetParse out;
  if (!is_ultimate_target(text)) {
    out.error = "not an Ultimate target" + std::string(kForm);
    return out;
  }
  std::string_view rest = text.substr(kPrefix.size());
  UltimateTarget target;
  std::string_view port_text;
  bool has_port = false;
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      out.error = "missing ']' after the IPv6 address" + std::string(kForm);
      return out;
    }
    std::string_view inside = rest.substr(1, close - 1);
    if (inside.empty() || inside.find(':') == std::string_view::npos) {
      out.error = "bad IPv6 address '" + printable(inside) + "'";
      return out;
    }
    for (char c : inside)
      if (!ipv6_char(c)) {
        out.error = "bad IPv6 address '" + printable(inside) + "'";
        return out;
      }
    target.host = std::string(rest.substr(0, close + 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        out.error = "unexpected '" + printable(rest) + "' after the address" + std::string(kForm);
        return out;
      }
      has_port = true;
      port_text = rest.substr(1);
    }
  } else {
    std::size_t colon = rest.find(':');
    std::string_view host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      has_port = true;
      port_text = rest.substr(colon + 1);
      if (port_text.find(':') != std::string_view::npos) {
        out.error = "an IPv6 address goes in brackets" + std::string(kForm);
        return out;
      }
    }
    if (host.empty()) {
      out.error = "no host" + std::string(kForm);
      return out;
    }
    for (char c : host)
      if (!host_char(c)) {
        out.error = "bad host name '" + printable(host) + "'";
        return out;
      }
    target.host = std::string(host);
  }
  if (has_port) {
    int port = 0;
    auto [p, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_text.empty() || ec != std::errc{} || p != port_text.data() + port_text.size() ||
        port < 1 || port > 65535) {
      out.error = "bad port '" + printable(port_text) + "' (1 to 65535)";
      return out;
    }
    target.port = port;
  }
  out.target = std::move(target);
  return out;
}

ReplyJson parse_reply_json(std::string_view body) {
  ReplyJson out;
  Json reader(body);
  out.valid = reader.document(out);
  if (!out.valid) out = ReplyJson{};
  return out;
}

std::string reply_problem(int status, std::string_view content_type, std::string_view body) {
  std::string code = " (HTTP " + std::to_string(status) + ")";
  if (status == 401 || status == 403) return "wrong or missing password" + code;
  bool success = status >= 200 && status < 300;
  if (!is_json(content_type)) return success ? "" : "the Ultimate refused the request" + code;
  ReplyJson reply = parse_reply_json(body);
  if (!reply.valid) return "unreadable answer from the Ultimate" + code;
  if (!reply.errors.empty()) {
    const std::string& said = reply.errors.front();
    std::string why = "the Ultimate says: " + printable(said, kMessageLimit) + code;
    if (status == 404 && said == kUploadNotRead) why += kUploadsFullHint;
    return why;
  }
  return success ? "" : "the Ultimate refused the request" + code;
}

UltimateClient::UltimateClient(platform::Http& http, UltimateTarget target,
                               std::optional<Secret> password, UltimateTimeouts limits)
    : http_(http), target_(std::move(target)), password_(std::move(password)), limits_(limits) {}

UltimateResult UltimateClient::call(const std::string& method, const std::string& path,
                                    std::string body, platform::HttpResponse& response) {
  platform::HttpRequest request;
  request.method = method;
  request.url = "http://" + target_.host + ":" + std::to_string(target_.port) + path;
  request.body = std::move(body);
  request.connect_ms = limits_.connect_ms;
  request.total_ms = limits_.total_ms;
  if (password_) request.headers.emplace_back("X-Password", password_->reveal());
  ++requests_;
  response = http_.send(request);
  // The request's copy of the password goes with it.
  for (auto& header : request.headers) std::fill(header.second.begin(), header.second.end(), '\0');
  if (response.failure != platform::HttpFailure::none) return {false, true, std::string(kLinkLost)};
  std::string why = reply_problem(response.status, response.content_type, response.body);
  if (!why.empty()) return problem(why);
  return fine();
}

UltimateResult UltimateClient::version(std::string& version) {
  platform::HttpResponse response;
  UltimateResult r = call("GET", "/v1/version", "", response);
  std::string where = "ultimate:" + target_.host + ":" + std::to_string(target_.port);
  if (r.lost) {
    r.error = "no Ultimate answers at " + where + ": " + response.reason;
    return r;
  }
  if (!r.ok) return r;
  ReplyJson reply = parse_reply_json(response.body);
  if (!reply.valid || reply.version.empty())
    return problem("unreadable answer from " + where + " (HTTP " + std::to_string(response.status) +
                   ")");
  version = reply.version;
  return r;
}

UltimateResult UltimateClient::write(std::uint16_t address, std::span<const std::uint8_t> bytes) {
  if (address + bytes.size() > 0x10000)
    return problem("write past $FFFF (from $" + hex4(address) + ", " +
                   std::to_string(bytes.size()) + " bytes)");
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = std::min(kWriteBlock, bytes.size() - done);
    std::span<const std::uint8_t> block = bytes.subspan(done, n);
    std::string path = "/v1/machine:writemem?address=" +
                       hex4(static_cast<unsigned>(address + done));
    platform::HttpResponse response;
    UltimateResult r;
    if (n <= kPutBlock) {
      r = call("PUT", path + "&data=" + hex_bytes(block), "", response);
    } else {
      ++uploads_;
      r = call("POST", path, std::string(reinterpret_cast<const char*>(block.data()), n), response);
    }
    if (!r.ok) return r;
    if (!parse_reply_json(response.body).valid)
      return problem("unreadable answer from the Ultimate (HTTP " +
                     std::to_string(response.status) + ")");
    done += n;
  }
  return fine();
}

UltimateResult UltimateClient::read(std::uint16_t address, std::size_t length,
                                    std::vector<std::uint8_t>& out) {
  out.clear();
  if (address + length > 0x10000)
    return problem("read past $FFFF (from $" + hex4(address) + ", " + std::to_string(length) +
                   " bytes)");
  std::size_t done = 0;
  while (done < length) {
    std::size_t n = std::min(kReadBlock, length - done);
    platform::HttpResponse response;
    UltimateResult r = call("GET",
                            "/v1/machine:readmem?address=" +
                                hex4(static_cast<unsigned>(address + done)) +
                                "&length=" + std::to_string(n),
                            "", response);
    if (!r.ok) return r;
    if (is_json(response.content_type) || response.body.size() != n)
      return problem("the Ultimate sent " + std::to_string(response.body.size()) + " bytes for " +
                     std::to_string(n));
    out.insert(out.end(), response.body.begin(), response.body.end());
    done += n;
  }
  return fine();
}

UltimateResult UltimateClient::reset() {
  platform::HttpResponse response;
  return call("PUT", "/v1/machine:reset", "", response);
}

}  // namespace tavro::link
