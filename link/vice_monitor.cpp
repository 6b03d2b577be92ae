#include "link/vice_monitor.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tavro::link::vice {

namespace {

void put16(std::string& out, u32 v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, u32 v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Reads little-endian fields off a body; any read past the end fails the
// whole parse instead of reading outside it.
class Fields {
 public:
  explicit Fields(std::string_view body) : body_(body) {}
  bool u8_(u8& v) {
    if (left() < 1) return bad();
    v = static_cast<u8>(body_[at_++]);
    return true;
  }
  bool u16_(u16& v) {
    u8 lo = 0, hi = 0;
    if (!u8_(lo) || !u8_(hi)) return false;
    v = static_cast<u16>(lo | hi << 8);
    return true;
  }
  bool u32_(u32& v) {
    u16 lo = 0, hi = 0;
    if (!u16_(lo) || !u16_(hi)) return false;
    v = static_cast<u32>(lo) | static_cast<u32>(hi) << 16;
    return true;
  }
  bool bytes(std::size_t n, std::string_view& out) {
    if (left() < n) return bad();
    out = body_.substr(at_, n);
    at_ += n;
    return true;
  }
  std::size_t left() const { return body_.size() - at_; }
  bool ok() const { return ok_; }

 private:
  bool bad() {
    ok_ = false;
    return false;
  }
  std::string_view body_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

u32 get32(std::string_view s, std::size_t at) {
  u32 v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<u8>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::string encode_request(u32 id, u8 command, std::string_view body) {
  std::string out;
  out.reserve(kRequestHeader + body.size());
  out += static_cast<char>(kStx);
  out += static_cast<char>(kApiVersion);
  put32(out, static_cast<u32>(body.size()));
  put32(out, id);
  out += static_cast<char>(command);
  out += body;
  return out;
}

// ---- reading replies ----

void ReplyReader::feed(std::string_view bytes) {
  if (!error_.empty()) return;
  // Drop what was read before, so the buffer holds one frame at most.
  if (at_ > 0) {
    buffer_.erase(0, at_);
    at_ = 0;
  }
  buffer_ += bytes;
}

ReplyReader::Next ReplyReader::next(Reply& out) {
  if (!error_.empty()) return Next::kBroken;
  std::string_view s(buffer_);
  s.remove_prefix(at_);
  if (s.empty()) return Next::kNeedMore;
  if (static_cast<u8>(s[0]) != kStx) {
    char why[48];
    std::snprintf(why, sizeof why, "reply starts with $%02X, not STX", static_cast<u8>(s[0]));
    error_ = why;
    return Next::kBroken;
  }
  if (s.size() >= 2 && static_cast<u8>(s[1]) != 1 && static_cast<u8>(s[1]) != kApiVersion) {
    error_ = "reply of unknown API version " + std::to_string(static_cast<u8>(s[1]));
    return Next::kBroken;
  }
  if (s.size() < 6) return Next::kNeedMore;
  u32 length = get32(s, 2);
  if (length > kMaxBody) {
    error_ = "reply body of " + std::to_string(length) + " bytes is too long";
    return Next::kBroken;
  }
  if (s.size() < kReplyHeader + length) return Next::kNeedMore;
  out.type = static_cast<u8>(s[6]);
  out.error = static_cast<u8>(s[7]);
  out.id = get32(s, 8);
  out.body.assign(s.substr(kReplyHeader, length));
  at_ += kReplyHeader + length;
  return Next::kReply;
}

// ---- bodies ----

std::optional<CheckpointInfo> parse_checkpoint_info(std::string_view body) {
  Fields f(body);
  CheckpointInfo c;
  u8 hit = 0, stop = 0, enabled = 0, temporary = 0;
  // 22 bytes in older versions, 23 with the memspace; later ones may add more.
  if (!f.u32_(c.number) || !f.u8_(hit) || !f.u16_(c.start) || !f.u16_(c.end) || !f.u8_(stop) ||
      !f.u8_(enabled) || !f.u8_(c.operation) || !f.u8_(temporary) || !f.u32_(c.hit_count))
    return std::nullopt;
  u32 ignore = 0;
  u8 condition = 0;
  if (!f.u32_(ignore) || !f.u8_(condition)) return std::nullopt;
  c.hit = hit != 0;
  c.has_condition = condition != 0;
  c.stop = stop != 0;
  c.enabled = enabled != 0;
  c.temporary = temporary != 0;
  return c;
}

// Lists are a 2-byte count, then items that each start with their own size
// (not counting that byte), so items larger than we know are skipped whole.
template <class Item, class ParseItem>
std::optional<std::vector<Item>> parse_list(std::string_view body, ParseItem parse_item) {
  Fields f(body);
  u16 count = 0;
  if (!f.u16_(count)) return std::nullopt;
  std::vector<Item> items;
  items.reserve(std::min<std::size_t>(count, body.size()));
  for (u16 i = 0; i < count; ++i) {
    u8 size = 0;
    std::string_view item;
    if (!f.u8_(size) || !f.bytes(size, item)) return std::nullopt;
    Item parsed;
    if (!parse_item(item, parsed)) return std::nullopt;
    items.push_back(std::move(parsed));
  }
  return items;
}

std::optional<std::vector<Register>> parse_registers(std::string_view body) {
  return parse_list<Register>(body, [](std::string_view item, Register& r) {
    Fields f(item);
    return f.u8_(r.id) && f.u16_(r.value);
  });
}

std::optional<std::vector<RegisterName>> parse_register_names(std::string_view body) {
  return parse_list<RegisterName>(body, [](std::string_view item, RegisterName& r) {
    Fields f(item);
    u8 length = 0;
    std::string_view name;
    if (!f.u8_(r.id) || !f.u8_(r.bits) || !f.u8_(length) || !f.bytes(length, name)) return false;
    r.name.assign(name);
    return true;
  });
}

std::optional<std::vector<Bank>> parse_banks(std::string_view body) {
  return parse_list<Bank>(body, [](std::string_view item, Bank& b) {
    Fields f(item);
    u8 length = 0;
    std::string_view name;
    if (!f.u16_(b.id) || !f.u8_(length) || !f.bytes(length, name)) return false;
    b.name.assign(name);
    return true;
  });
}

std::optional<std::string> parse_memory(std::string_view body) {
  Fields f(body);
  u16 length = 0;
  std::string_view bytes;
  if (!f.u16_(length)) return std::nullopt;
  // A length of 0 with 65536 bytes behind it is the whole memory.
  std::size_t n = length == 0 && f.left() == 0x10000 ? 0x10000 : length;
  if (!f.bytes(n, bytes)) return std::nullopt;
  return std::string(bytes);
}

// Type (0 a text, 1 a number), length, value; a number is little endian.
std::optional<Resource> parse_resource(std::string_view body) {
  Fields f(body);
  u8 type = 0, length = 0;
  std::string_view value;
  if (!f.u8_(type) || !f.u8_(length) || !f.bytes(length, value) || type > 1) return std::nullopt;
  Resource r;
  r.number = type == 1;
  if (!r.number) {
    r.text.assign(value);
    return r;
  }
  if (length == 0 || length > 4) return std::nullopt;
  u32 v = 0;
  for (std::size_t i = length; i-- > 0;) v = v << 8 | static_cast<u8>(value[i]);
  // A shorter number is sign-extended from its top byte.
  if (length < 4 && (v >> (8 * length - 1)) & 1) v |= ~0u << (8 * length);
  r.value = static_cast<i32>(v);
  return r;
}

std::optional<std::string> parse_vice_info(std::string_view body) {
  Fields f(body);
  u8 length = 0, svn_length = 0;
  std::string_view version, svn;
  if (!f.u8_(length) || !f.bytes(length, version) || !f.u8_(svn_length) ||
      !f.bytes(svn_length, svn))
    return std::nullopt;
  std::string text;
  for (char c : version) text += (text.empty() ? "" : ".") + std::to_string(static_cast<u8>(c));
  u32 revision = 0;
  for (std::size_t i = std::min<std::size_t>(svn.size(), 4); i-- > 0;)
    revision = revision << 8 | static_cast<u8>(svn[i]);
  if (revision != 0) text += " r" + std::to_string(revision);
  return text;
}

std::optional<u16> parse_event_pc(std::string_view body) {
  Fields f(body);
  u16 pc = 0;
  if (!f.u16_(pc)) return std::nullopt;
  return pc;
}

std::string error_text(u8 code) {
  switch (code) {
    case 0x01: return "no such object";
    case 0x02: return "invalid memspace";
    case 0x80: return "wrong command length";
    case 0x81: return "invalid parameter";
    case 0x82: return "API version not understood";
    case 0x83: return "command not understood";
    case 0x8F: return "general failure";
    default: {
      char text[24];
      std::snprintf(text, sizeof text, "error $%02X", code);
      return text;
    }
  }
}

// ---- the client ----

Monitor::Monitor(platform::Stream& stream, platform::Clock& clock, double reply_seconds)
    : stream_(stream), clock_(clock), reply_seconds_(reply_seconds) {}

bool Monitor::fail(std::string why) {
  error_ = std::move(why);
  return false;
}

bool Monitor::lose(std::string why) {
  lost_ = true;
  return fail(std::string(kLinkLost) + ": " + why);
}

void Monitor::take(const Reply& reply) {
  if (!reply.event()) {
    // A reply to an earlier request that was given up on is dropped.
    if (reply.id != waiting_for_) return;
    if (listing_ && reply.type == kCheckpointInfo && reply.error == 0) {
      if (auto c = parse_checkpoint_info(reply.body)) listed_.push_back(*c);
      return;
    }
    answer_ = reply;
    return;
  }
  switch (reply.type) {
    case kCheckpointInfo:
      if (auto c = parse_checkpoint_info(reply.body); c && c->hit) state_.hits.push_back(*c);
      break;
    case kRegistersGet:
      if (auto r = parse_registers(reply.body)) state_.registers = *r;
      break;
    case kStopped:
      state_.running = false;
      state_.pc = parse_event_pc(reply.body);
      break;
    case kJam:
      state_.running = false;
      state_.jammed = true;
      state_.pc = parse_event_pc(reply.body);
      break;
    case kResumed: state_.running = true; break;
    default: break;  // events of newer versions
  }
}

bool Monitor::read_some(double seconds) {
  if (lost_) return false;
  std::size_t before = incoming_.size();
  platform::Stream::Read r = stream_.receive(incoming_, seconds);
  if (r == platform::Stream::Read::kClosed) {
    const std::string& why = stream_.closed_reason();
    return lose("VICE " + (why.empty() ? std::string("closed the connection") : why));
  }
  if (incoming_.size() == before) return true;
  reader_.feed(std::string_view(incoming_).substr(before));
  incoming_.clear();
  Reply reply;
  for (;;) {
    ReplyReader::Next n = reader_.next(reply);
    if (n == ReplyReader::Next::kNeedMore) return true;
    if (n == ReplyReader::Next::kBroken) return lose(reader_.error());
    take(reply);
  }
}

bool Monitor::pump(double seconds) {
  double deadline = clock_.seconds() + seconds;
  do {
    if (!read_some(std::max(0.0, std::min(deadline - clock_.seconds(), 0.05)))) return false;
  } while (clock_.seconds() < deadline);
  return true;
}

std::optional<Reply> Monitor::call(u8 command, std::string_view body) {
  if (lost_) return std::nullopt;
  u32 id = next_id_++;
  if (next_id_ == kEventId) next_id_ = 1;
  waiting_for_ = id;
  answer_.reset();
  ++requests_;
  if (!stream_.send(encode_request(id, command, body))) {
    lose("VICE " + stream_.closed_reason());
    return std::nullopt;
  }
  const double deadline = clock_.seconds() + reply_seconds_;
  while (!answer_) {
    double left = deadline - clock_.seconds();
    if (left <= 0) {
      // A late reply would still be told apart by its id, but a monitor
      // that misses its time limit is not worth waiting for.
      lose("no answer from VICE");
      return std::nullopt;
    }
    if (!read_some(std::min(left, 0.05))) return std::nullopt;
  }
  waiting_for_ = 0;
  Reply reply = std::move(*answer_);
  answer_.reset();
  if (reply.error != 0) {
    char code[8];
    std::snprintf(code, sizeof code, "$%02X", command);
    fail(std::string("VICE refused command ") + code + ": " + error_text(reply.error));
    return std::nullopt;
  }
  // Any request stops the machine; VICE says so in events, which may come
  // after the reply when the machine was already stopped.
  if (command != kExit) state_.running = false;
  return reply;
}

bool Monitor::ping() { return call(kPing, {}).has_value(); }

namespace {
// A reply whose body does not parse leaves the value empty and says so.
template <class T>
std::optional<T> checked(std::optional<T> value, std::string_view what, std::string& error) {
  if (!value) error = "bad " + std::string(what) + " reply from VICE";
  return value;
}
}  // namespace

std::optional<std::vector<Bank>> Monitor::banks() {
  auto reply = call(kBanksAvailable, {});
  if (!reply) return std::nullopt;
  return checked(parse_banks(reply->body), "bank list", error_);
}

std::optional<std::vector<RegisterName>> Monitor::register_names() {
  auto reply = call(kRegistersAvailable, std::string(1, static_cast<char>(kMainMemory)));
  if (!reply) return std::nullopt;
  return checked(parse_register_names(reply->body), "register list", error_);
}

std::optional<std::vector<Register>> Monitor::registers() {
  auto reply = call(kRegistersGet, std::string(1, static_cast<char>(kMainMemory)));
  if (!reply) return std::nullopt;
  auto r = checked(parse_registers(reply->body), "register", error_);
  if (r) state_.registers = *r;
  return r;
}

std::optional<std::vector<Register>> Monitor::set_registers(const std::vector<Register>& values) {
  std::string body(1, static_cast<char>(kMainMemory));
  put16(body, static_cast<u32>(values.size()));
  for (const Register& r : values) {
    body += static_cast<char>(3);
    body += static_cast<char>(r.id);
    put16(body, r.value);
  }
  auto reply = call(kRegistersSet, body);
  if (!reply) return std::nullopt;
  auto r = checked(parse_registers(reply->body), "register", error_);
  if (r) state_.registers = *r;
  return r;
}

// FX (no side effects), start, end (inclusive), memspace, bank.
static std::string memory_header(u16 start, u16 end, u16 bank) {
  std::string body(1, '\0');
  put16(body, start);
  put16(body, end);
  body += static_cast<char>(kMainMemory);
  put16(body, bank);
  return body;
}

bool Monitor::memory_set(u16 start, std::string_view bytes, u16 bank) {
  if (bytes.empty()) return true;
  if (bytes.size() > 0x10000u - start) return fail("memory write past $FFFF");
  std::string body = memory_header(start, static_cast<u16>(start + bytes.size() - 1), bank);
  body += bytes;
  return call(kMemorySet, body).has_value();
}

std::optional<std::string> Monitor::memory_get(u16 start, u16 end, u16 bank) {
  if (end < start) {
    fail("memory read ends before it starts");
    return std::nullopt;
  }
  auto reply = call(kMemoryGet, memory_header(start, end, bank));
  if (!reply) return std::nullopt;
  auto bytes = checked(parse_memory(reply->body), "memory", error_);
  if (bytes && bytes->size() != static_cast<std::size_t>(end - start + 1)) {
    error_ = "VICE read " + std::to_string(bytes->size()) + " bytes, not " +
             std::to_string(end - start + 1);
    return std::nullopt;
  }
  return bytes;
}

std::optional<CheckpointInfo> Monitor::checkpoint_set(u16 start, u16 end, u8 operation,
                                                      bool temporary) {
  std::string body;
  put16(body, start);
  put16(body, end);
  body += '\1';  // stop when hit
  body += '\1';  // enabled
  body += static_cast<char>(operation);
  body += static_cast<char>(temporary ? 1 : 0);
  body += static_cast<char>(kMainMemory);
  auto reply = call(kCheckpointSet, body);
  if (!reply) return std::nullopt;
  return checked(parse_checkpoint_info(reply->body), "checkpoint", error_);
}

bool Monitor::checkpoint_delete(u32 number) {
  std::string body;
  put32(body, number);
  return call(kCheckpointDelete, body).has_value();
}

bool Monitor::condition_set(u32 number, std::string_view expression) {
  if (expression.size() > 255) return fail("condition too long");
  std::string body;
  put32(body, number);
  body += static_cast<char>(expression.size());
  body += expression;
  return call(kConditionSet, body).has_value();
}

std::optional<std::vector<CheckpointInfo>> Monitor::checkpoints() {
  listing_ = true;
  listed_.clear();
  auto reply = call(kCheckpointList, {});
  listing_ = false;
  if (!reply) return std::nullopt;
  return std::exchange(listed_, {});
}

std::optional<Resource> Monitor::resource_get(std::string_view name) {
  if (name.size() > 255) {
    fail("resource name too long");
    return std::nullopt;
  }
  std::string body(1, static_cast<char>(name.size()));
  body += name;
  auto reply = call(kResourceGet, body);
  if (!reply) return std::nullopt;
  return checked(parse_resource(reply->body), "resource", error_);
}

bool Monitor::resource_set(std::string_view name, i32 value) {
  if (name.size() > 255) return fail("resource name too long");
  std::string body(1, '\1');  // a number
  body += static_cast<char>(name.size());
  body += name;
  body += '\4';
  put32(body, static_cast<u32>(value));
  return call(kResourceSet, body).has_value();
}

bool Monitor::keyboard_feed(std::string_view petscii) {
  // One message holds up to 255 characters.
  while (!petscii.empty()) {
    std::string_view part = petscii.substr(0, 255);
    std::string body(1, static_cast<char>(part.size()));
    body += part;
    if (!call(kKeyboardFeed, body)) return false;
    petscii.remove_prefix(part.size());
  }
  return true;
}

std::optional<std::string> Monitor::vice_info() {
  auto reply = call(kViceInfo, {});
  if (!reply) return std::nullopt;
  return checked(parse_vice_info(reply->body), "VICE info", error_);
}

bool Monitor::exit() {
  if (!call(kExit, {})) return false;
  state_.running = true;
  return true;
}

}  // namespace tavro::link::vice
