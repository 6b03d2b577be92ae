// A stand-in for VICE's binary monitor, written from the protocol's
// description and from what a real x64sc 3.10 was seen to do: a TCP server
// on 127.0.0.1 (an ephemeral port) with 64 KiB of memory, a bank list,
// registers, checkpoints with "REG == $xx" conditions, resources, and a
// "CPU" just good enough for the assemble flow. The machine idles in the
// KERNAL's READY loop, which passes $E5CF again and again while it runs.
// Once resumed after its PC was set, the program "runs" for a scripted
// time and then ends as scripted: an RTS (to whatever the stack says; the
// KERNAL's interrupt exits at $EA81 and $FEBC pull Y, X, A and do an RTI), a BRK
// (through the vector at $0316 to the warm start, back to the loop with SP
// $F2), or a jam (reported only with JAMAction 0). Coming back into the
// loop with other registers than it had leaves the machine crashed, as the
// real one takes a key from an empty buffer. Setting a temporary
// checkpoint resumes the machine at once. Faults are scripted per command.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/widths.h"

namespace tavro::link::fakes {

struct FakeViceScript {
  bool split_replies = false;            // every frame leaves in pieces
  std::optional<u8> silent_on;           // this command never gets an answer
  std::optional<u8> refused_on;          // this command is not understood
  std::optional<u8> close_mid_reply_on;  // half a reply, then the connection closes
  std::optional<u8> bad_length_on;       // the reply claims a body of 2 GB
  bool events_between = false;           // unrequested events before every reply
  double return_after = 0.0;             // seconds a started program runs
  bool never_returns = false;
  bool jams = false;  // the program jams the CPU instead
  bool brk = false;   // the program ends in a BRK at its start + brk_offset
  u16 brk_offset = 6;
  // The registers the program ends with (by default unlike the loop's).
  u8 end_a = 0x01, end_x = 0x07, end_y = 0x05, end_fl = 0x20;
  int interrupt_hits = 0;  // NMIs passing the KERNAL's exit with more on the stack
  u16 ram_bank = 1;        // the id the bank list gives "ram"
  u8 register_base = 0;    // added to every register id
  bool knows_vice_info = true;
  i32 jam_action = 1;       // VICE's default: go on without a word
  u8 stop_flags = 0x22;     // FL where the machine stops (I clear)
  int interrupt_stops = 0;  // stops inside an interrupt (I set) first
};

class FakeVice {
 public:
  explicit FakeVice(FakeViceScript script = {});
  ~FakeVice();
  FakeVice(const FakeVice&) = delete;
  FakeVice& operator=(const FakeVice&) = delete;

  u16 port() const { return port_; }
  /// Closes the client's connection now.
  void drop_client();

  // Snapshots, taken under the lock.
  u8 peek(u16 address);
  std::string typed();
  long requests();
  long memory_sets();
  bool running();
  std::size_t checkpoints();
  u16 reg(const std::string& name);  // "A", "X", "Y", "PC", "SP", "FL"
  void poke(u16 address, u8 value);
  void poke_kernal(u16 address, u8 value);  // $E000-$FFFF as the CPU sees it
  i32 resource(const std::string& name);
  // Back in the READY loop with the state it expects: a typed line would
  // be echoed. Not after a crash or a jam, nor while a program runs.
  bool at_ready();
  bool crashed();
  bool jammed();

  static constexpr u16 kStopPc = 0xE5CF;  // where the machine sits when stopped
  static constexpr u16 kStopSp = 0xF3;
  static constexpr u16 kWarmStartSp = 0xF2;  // the loop's depth after a BRK

 private:
  struct Checkpoint {
    u16 start, end;
    u8 op;
    bool temporary;
    u32 hits = 0;
    std::string condition;  // "REG == $xx", or none
  };
  enum class Mode { kLoop, kProgram, kElsewhere, kJammed, kCrashed };
  void serve();
  void tick();
  void serve_client();
  void handle(u32 id, u8 command, const std::string& body);
  void send_frame(u8 type, u8 error, u32 id, const std::string& body, int command);
  void send_event(u8 type, const std::string& body) { send_frame(type, 0, 0xFFFFFFFF, body, -1); }
  void stop_events();
  void hit(u32 number);
  bool pass(u16 pc);  // the CPU executes at pc: true when a checkpoint stopped it
  bool holds(const std::string& condition);
  void arrive(u16 pc);
  void judge(u16 pc);  // where the CPU runs on: the loop with its state, or not
  void warm_start();
  bool at_exit(u16 pc);
  void leave_exit();
  void resume();
  void run_program();
  std::string register_body();
  std::string checkpoint_body(u32 number, bool hit);

  FakeViceScript script_;
  int listen_fd_ = -1;
  int client_fd_ = -1;
  u16 port_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<bool> drop_{false};
  std::mutex mutex_;
  std::thread thread_;

  std::array<u8, 65536> ram_{};
  std::array<u8, 0x2000> kernal_{};  // $E000-$FFFF as the CPU sees it
  std::map<std::string, u16> regs_;
  std::map<std::string, u16> loop_regs_;  // what the READY loop had
  std::map<std::string, i32> resources_{{"JAMAction", 1}};
  Mode mode_ = Mode::kLoop;
  u16 program_start_ = 0;
  std::map<u32, Checkpoint> checkpoints_;
  u32 next_checkpoint_ = 1;
  std::string typed_;
  long requests_ = 0, memory_sets_ = 0;
  bool running_ = true;
  bool program_set_ = false;  // PC was set: the next resume runs a program
  std::optional<std::chrono::steady_clock::time_point> return_at_;
  std::map<std::string, u16> program_regs_;  // while an interrupt passes the return address
};

}  // namespace tavro::link::fakes
