// VICE's binary monitor: the frames, the bodies of the replies we use, and a
// client that sends one request at a time and waits for its reply on the
// caller's clock. docs/targets.md tells how the operations use it.
//
// A request is STX, API version, body length (4), request id (4), command,
// body; a reply is STX, version, body length (4), type, error code, request
// id (4), body. Everything is little endian. Replies with the id 0xFFFFFFFF
// are events (stopped, resumed, checkpoint hit, JAM, register dumps) and may
// arrive at any time, also between a request and its reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/stream.h"
#include "platform/widths.h"

namespace tavro::link::vice {

inline constexpr u8 kStx = 0x02;
inline constexpr u8 kApiVersion = 0x02;
inline constexpr u32 kEventId = 0xFFFFFFFF;
inline constexpr std::size_t kRequestHeader = 11;
inline constexpr std::size_t kReplyHeader = 12;
// Larger than any reply we ask for (a memory read of at most 64 KiB); a
// longer body is a broken stream, not something to allocate.
inline constexpr u32 kMaxBody = 0x20000;

enum Command : u8 {
  kMemoryGet = 0x01,
  kMemorySet = 0x02,
  kCheckpointInfo = 0x11,  // also the reply to checkpoint set
  kCheckpointSet = 0x12,
  kCheckpointDelete = 0x13,
  kCheckpointList = 0x14,  // one checkpoint info each, then the count
  kConditionSet = 0x22,
  kRegistersGet = 0x31,  // also the reply to registers set, and an event
  kRegistersSet = 0x32,
  kResourceGet = 0x51,
  kResourceSet = 0x52,
  kJam = 0x61,
  kStopped = 0x62,
  kResumed = 0x63,
  kKeyboardFeed = 0x72,
  kPing = 0x81,
  kBanksAvailable = 0x82,
  kRegistersAvailable = 0x83,
  kViceInfo = 0x85,
  kExit = 0xAA,
};

// Checkpoint operations (a bit mask).
inline constexpr u8 kOnExec = 0x04;
inline constexpr u8 kMainMemory = 0x00;  // memspace of the computer itself

std::string encode_request(u32 id, u8 command, std::string_view body);

struct Reply {
  u8 type = 0;
  u8 error = 0;
  u32 id = 0;
  std::string body;
  bool event() const { return id == kEventId; }
};

// Cuts replies out of a byte stream that may arrive in any pieces. Once the
// stream is found broken it stays broken: there is no way back into step.
class ReplyReader {
 public:
  enum class Next { kNeedMore, kReply, kBroken };
  void feed(std::string_view bytes);
  Next next(Reply& out);
  const std::string& error() const { return error_; }

 private:
  std::string buffer_;
  std::size_t at_ = 0;  // start of the first unread frame
  std::string error_;
};

// Bodies.
struct CheckpointInfo {
  u32 number = 0;
  bool hit = false;
  u16 start = 0, end = 0;
  bool stop = false, enabled = false, temporary = false;
  u8 operation = 0;
  u32 hit_count = 0;
  bool has_condition = false;
};
struct Register {
  u8 id = 0;
  u16 value = 0;
};
struct RegisterName {
  u8 id = 0;
  u8 bits = 0;
  std::string name;
};
struct Bank {
  u16 id = 0;
  std::string name;
};
// A resource's value: VICE's settings are numbers or texts.
struct Resource {
  bool number = false;
  i32 value = 0;  // a number
  std::string text;
};

std::optional<CheckpointInfo> parse_checkpoint_info(std::string_view body);
std::optional<std::vector<Register>> parse_registers(std::string_view body);
std::optional<std::vector<RegisterName>> parse_register_names(std::string_view body);
std::optional<std::vector<Bank>> parse_banks(std::string_view body);
std::optional<std::string> parse_memory(std::string_view body);
std::optional<Resource> parse_resource(std::string_view body);
// "3.7.1.0", with " r12345" for an SVN build.
std::optional<std::string> parse_vice_info(std::string_view body);
// The PC of a stopped, resumed or JAM event; a JAM may come without one.
std::optional<u16> parse_event_pc(std::string_view body);

// What VICE's error code means, in a few words.
std::string error_text(u8 code);

// Where the client stands with the machine, from the events seen so far.
struct MachineState {
  bool running = true;  // VICE runs until the first request arrives
  bool jammed = false;
  std::optional<u16> pc;             // of the last stop
  std::vector<Register> registers;   // of the last register dump
  std::vector<CheckpointInfo> hits;  // checkpoint hits not yet taken
};

class Monitor {
 public:
  /// `reply_seconds` bounds the wait for each reply on `clock`.
  Monitor(platform::Stream& stream, platform::Clock& clock, double reply_seconds = 1.0);

  /// Sends a request and waits for the reply with its id; events on the
  /// way are taken into state(). Empty on failure, with error().
  std::optional<Reply> call(u8 command, std::string_view body);

  bool ping();
  std::optional<std::vector<Bank>> banks();
  std::optional<std::vector<RegisterName>> register_names();
  std::optional<std::vector<Register>> registers();
  std::optional<std::vector<Register>> set_registers(const std::vector<Register>& values);
  bool memory_set(u16 start, std::string_view bytes, u16 bank);
  std::optional<std::string> memory_get(u16 start, u16 end, u16 bank);
  std::optional<CheckpointInfo> checkpoint_set(u16 start, u16 end, u8 operation, bool temporary);
  bool checkpoint_delete(u32 number);
  std::optional<std::vector<CheckpointInfo>> checkpoints();
  /// The checkpoint stops only when `expression` (VICE's monitor syntax,
  /// e.g. "SP == $f3") holds.
  bool condition_set(u32 number, std::string_view expression);
  std::optional<Resource> resource_get(std::string_view name);
  bool resource_set(std::string_view name, i32 value);
  bool keyboard_feed(std::string_view petscii);
  std::optional<std::string> vice_info();
  /// Leaves the monitor: VICE runs on until the next checkpoint.
  bool exit();

  /// Takes in whatever arrives within `seconds` (events while VICE runs).
  /// False once the link is lost.
  bool pump(double seconds);

  void set_reply_seconds(double seconds) { reply_seconds_ = seconds; }
  MachineState& state() { return state_; }
  const std::string& error() const { return error_; }
  bool lost() const { return lost_; }
  long requests() const { return requests_; }

 private:
  void take(const Reply& reply);
  bool fail(std::string why);
  bool lose(std::string why);
  bool read_some(double seconds);

  platform::Stream& stream_;
  platform::Clock& clock_;
  double reply_seconds_;
  ReplyReader reader_;
  std::string incoming_;
  std::optional<Reply> answer_;  // the reply being waited for, once it came
  bool listing_ = false;         // the checkpoint list's items come before its reply
  std::vector<CheckpointInfo> listed_;
  u32 waiting_for_ = 0;
  u32 next_id_ = 1;
  MachineState state_;
  std::string error_;
  bool lost_ = false;
  long requests_ = 0;
};

// The message every lost connection starts with.
inline constexpr std::string_view kLinkLost = "link lost";

}  // namespace tavro::link::vice
