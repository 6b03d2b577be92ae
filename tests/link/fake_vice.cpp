#include "tests/link/fake_vice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace tavro::link::fakes {

namespace {

constexpr u32 kEvent = 0xFFFFFFFF;
const std::vector<std::pair<std::string, u8>> kRegisterIds = {{"A", 0x00},  {"X", 0x01},
                                                              {"Y", 0x02},  {"PC", 0x03},
                                                              {"SP", 0x04}, {"FL", 0x05}};
const std::map<std::string, u8> kRegisterBits = {{"A", 8},   {"X", 8},  {"Y", 8},
                                                 {"PC", 16}, {"SP", 8}, {"FL", 8}};

void put16(std::string& s, u32 v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, u32 v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
u16 get16(const std::string& s, std::size_t at) {
  return static_cast<u16>(static_cast<u8>(s[at]) | static_cast<u8>(s[at + 1]) << 8);
}
u32 get32(const std::string& s, std::size_t at) {
  return get16(s, at) | static_cast<u32>(get16(s, at + 2)) << 16;
}

void send_all(int fd, const char* data, std::size_t n) {
  while (fd >= 0 && n > 0) {
    ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    if (sent <= 0) return;
    data += sent;
    n -= static_cast<std::size_t>(sent);
  }
}

// Under the default banking the CPU sees BASIC, the KERNAL and I/O there.
bool cpu_sees_rom(u32 address) {
  return (address >= 0xA000 && address < 0xC000) || address >= 0xD000;
}

// The READY loop: LDA $C6 / STA $CC / STA $0292 / BEQ back.
bool in_loop(u16 pc) { return pc >= 0xE5CD && pc <= 0xE5D4; }

constexpr u16 kIrqExit = 0xEA81;
constexpr u16 kNmiExit = 0xFEBC;
constexpr u16 kBrkRoutine = 0xFE66;

}  // namespace

// The READY loop: LDA $C6 / STA $CC / STA $0292 / BEQ back.
FakeVice::FakeVice(FakeViceScript script) : script_(script) {
  regs_ = {{"A", 0},        {"X", 0},        {"Y", 0x0A},
           {"PC", kStopPc}, {"SP", kStopSp}, {"FL", script_.stop_flags}};
  loop_regs_ = regs_;
  if (script_.interrupt_stops > 0) regs_["FL"] |= 0x04;
  // The KERNAL's interrupt exit, and the BRK vector pointing at its routine.
  const u8 exit_code[] = {0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40};
  for (u16 at : {kIrqExit, kNmiExit})
    for (std::size_t i = 0; i < sizeof exit_code; ++i) kernal_[at - 0xE000 + i] = exit_code[i];
  resources_["JAMAction"] = script_.jam_action;
  ram_[0x0316] = kBrkRoutine & 0xFF;
  ram_[0x0317] = kBrkRoutine >> 8;
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_fd_, 1) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("fake VICE cannot listen on 127.0.0.1");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeVice::~FakeVice() {
  quit_ = true;
  thread_.join();
  if (client_fd_ >= 0) ::close(client_fd_);
  ::close(listen_fd_);
}

void FakeVice::drop_client() { drop_ = true; }

u8 FakeVice::peek(u16 address) {
  std::lock_guard lock(mutex_);
  return ram_[address];
}
void FakeVice::poke(u16 address, u8 value) {
  std::lock_guard lock(mutex_);
  ram_[address] = value;
}
void FakeVice::poke_kernal(u16 address, u8 value) {
  std::lock_guard lock(mutex_);
  if (address >= 0xE000) kernal_[address - 0xE000] = value;
}
std::string FakeVice::typed() {
  std::lock_guard lock(mutex_);
  return typed_;
}
long FakeVice::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}
long FakeVice::memory_sets() {
  std::lock_guard lock(mutex_);
  return memory_sets_;
}
bool FakeVice::running() {
  std::lock_guard lock(mutex_);
  return running_;
}
std::size_t FakeVice::checkpoints() {
  std::lock_guard lock(mutex_);
  return checkpoints_.size();
}
u16 FakeVice::reg(const std::string& name) {
  std::lock_guard lock(mutex_);
  return regs_.at(name);
}
i32 FakeVice::resource(const std::string& name) {
  std::lock_guard lock(mutex_);
  return resources_.at(name);
}
bool FakeVice::at_ready() {
  std::lock_guard lock(mutex_);
  return mode_ == Mode::kLoop;
}
bool FakeVice::crashed() {
  std::lock_guard lock(mutex_);
  return mode_ == Mode::kCrashed;
}
bool FakeVice::jammed() {
  std::lock_guard lock(mutex_);
  return mode_ == Mode::kJammed;
}

// The machine goes on whether a client is there or not.
void FakeVice::tick() {
  if (return_at_ && std::chrono::steady_clock::now() >= *return_at_) {
    return_at_.reset();
    run_program();
  }
  // The running READY loop passes its PC again and again.
  if (running_ && mode_ == Mode::kLoop) (void)pass(regs_["PC"]);
}

void FakeVice::serve() {
  while (!quit_) {
    pollfd p{listen_fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, 2);
    {
      std::lock_guard lock(mutex_);
      tick();
    }
    if (ready <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    {
      std::lock_guard lock(mutex_);
      client_fd_ = fd;
    }
    serve_client();
    std::lock_guard lock(mutex_);
    if (client_fd_ >= 0) ::close(client_fd_);
    client_fd_ = -1;
  }
}

void FakeVice::serve_client() {
  std::string in;
  while (!quit_ && client_fd_ >= 0) {
    if (drop_.exchange(false)) return;
    pollfd p{client_fd_, POLLIN, 0};
    int n = ::poll(&p, 1, 2);
    std::lock_guard lock(mutex_);
    tick();
    if (n <= 0) continue;
    char buffer[65536];
    ssize_t got = ::recv(client_fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    in.append(buffer, static_cast<std::size_t>(got));
    while (client_fd_ >= 0 && in.size() >= 11) {
      u8 version = static_cast<u8>(in[1]);
      u32 length = get32(in, 2);
      // A broken request leaves no way back into step: VICE would hang up.
      if (static_cast<u8>(in[0]) != 0x02 || (version != 1 && version != 2) || length > 0x20000)
        return;
      if (in.size() < 11 + length) break;
      u32 id = get32(in, 6);
      u8 command = static_cast<u8>(in[10]);
      std::string body = in.substr(11, length);
      in.erase(0, 11 + length);
      ++requests_;
      handle(id, command, body);
    }
  }
}

void FakeVice::send_frame(u8 type, u8 error, u32 id, const std::string& body, int command) {
  if (client_fd_ < 0) return;
  if (command >= 0 && script_.silent_on == command) return;
  std::string frame{0x02, 0x02};
  u32 length = static_cast<u32>(body.size());
  if (command >= 0 && script_.bad_length_on == command) length = 0x7FFFFFF0;
  put32(frame, length);
  frame += static_cast<char>(type);
  frame += static_cast<char>(error);
  put32(frame, id);
  frame += body;
  if (command >= 0 && script_.close_mid_reply_on == command) {
    send_all(client_fd_, frame.data(), frame.size() / 2);
    ::close(client_fd_);
    client_fd_ = -1;
    return;
  }
  if (!script_.split_replies) return send_all(client_fd_, frame.data(), frame.size());
  // Cuts inside the header and the body, with a pause so each piece
  // arrives on its own.
  std::vector<std::size_t> cuts = {0, 1, 5, 9, 12, 12 + body.size() / 2, frame.size()};
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    send_all(client_fd_, frame.data() + cuts[i], cuts[i + 1] - cuts[i]);
    ::usleep(500);
  }
}

std::string FakeVice::register_body() {
  std::string body;
  put16(body, static_cast<u32>(kRegisterIds.size()));
  for (const auto& [name, id] : kRegisterIds) {
    body += '\3';
    body += static_cast<char>(id + script_.register_base);
    put16(body, regs_[name]);
  }
  return body;
}

std::string FakeVice::checkpoint_body(u32 number, bool hit) {
  const Checkpoint& c = checkpoints_.at(number);
  std::string body;
  put32(body, number);
  body += static_cast<char>(hit);
  put16(body, c.start);
  put16(body, c.end);
  body += '\1';
  body += '\1';
  body += static_cast<char>(c.op);
  body += static_cast<char>(c.temporary);
  put32(body, c.hits);
  put32(body, 0);
  body += static_cast<char>(!c.condition.empty());
  body += '\0';
  return body;
}

void FakeVice::stop_events() {
  running_ = false;
  std::string pc;
  put16(pc, regs_["PC"]);
  send_event(0x31, register_body());
  send_event(0x62, pc);
}

void FakeVice::hit(u32 number) {
  Checkpoint& c = checkpoints_.at(number);
  ++c.hits;
  send_event(0x11, checkpoint_body(number, true));
  if (c.temporary) checkpoints_.erase(number);
  stop_events();
}

// "REG == $xx", the one form of VICE's conditions the fake knows.
bool FakeVice::holds(const std::string& condition) {
  if (condition.empty()) return true;
  auto eq = condition.find(" == $");
  if (eq == std::string::npos) return false;
  auto r = regs_.find(condition.substr(0, eq));
  return r != regs_.end() && r->second == std::stoul(condition.substr(eq + 5), nullptr, 16);
}

bool FakeVice::pass(u16 pc) {
  for (const auto& [number, c] : checkpoints_)
    if ((c.op & 0x04) && c.start <= pc && pc <= c.end && holds(c.condition)) {
      hit(number);
      return true;
    }
  return false;
}

// The CPU goes on at pc, after a return or an interrupt's end.
void FakeVice::arrive(u16 pc) {
  regs_["PC"] = pc;
  if (pass(pc)) {
    mode_ = Mode::kElsewhere;  // judged when it runs on
    return;
  }
  judge(pc);
}

void FakeVice::judge(u16 pc) {
  if (!in_loop(pc)) {
    mode_ = Mode::kElsewhere;
    return;
  }
  // The loop takes a key from the empty buffer unless it finds its state.
  for (const char* name : {"A", "X", "Y", "FL", "SP"})
    if (regs_[name] != loop_regs_[name]) {
      mode_ = Mode::kCrashed;
      regs_["PC"] = 0x0002;
      return;
    }
  mode_ = Mode::kLoop;
}

// The BRK routine: vectors, I/O and screen set up again, BASIC's warm start, READY.
void FakeVice::warm_start() {
  regs_["A"] = 0;
  regs_["X"] = 0;
  regs_["Y"] = 0x0A;
  regs_["FL"] = 0x22;
  regs_["SP"] = kWarmStartSp;
  regs_["PC"] = kStopPc;
  loop_regs_ = regs_;
  mode_ = Mode::kLoop;
}

// Leaving the monitor: the machine runs on from where it stands.
void FakeVice::resume() {
  if (!program_regs_.empty()) {
    regs_ = program_regs_;  // the interrupt returns into the program
    program_regs_.clear();
  }
  if (script_.interrupt_stops > 0) {
    --script_.interrupt_stops;
    if (script_.interrupt_stops == 0) regs_["FL"] = script_.stop_flags;
  }
  running_ = true;
  std::string pc;
  put16(pc, regs_["PC"]);
  send_event(0x63, pc);
  if (mode_ == Mode::kJammed || mode_ == Mode::kCrashed) return;
  if (program_set_) {
    mode_ = Mode::kProgram;
    if (!script_.never_returns)
      return_at_ = std::chrono::steady_clock::now() +
                   std::chrono::microseconds(static_cast<long>(script_.return_after * 1e6));
    return;
  }
  if (mode_ == Mode::kProgram) return;  // held by a request, runs on
  const u16 at = regs_["PC"];
  if (at == kBrkRoutine) return warm_start();
  if (mode_ == Mode::kElsewhere && at_exit(at)) return leave_exit();
  if (mode_ == Mode::kElsewhere) judge(at);
}

// The started program ends: an NMI passing the exit the return goes through first,
// a JAM, a BRK, or its RTS.
void FakeVice::run_program() {
  auto pull = [&] {
    regs_["SP"] = static_cast<u16>((regs_["SP"] + 1) & 0xFF);
    return ram_[0x100 + regs_["SP"]];
  };
  auto push = [&](u8 v) {
    ram_[0x100 + regs_["SP"]] = v;
    regs_["SP"] = static_cast<u16>((regs_["SP"] - 1) & 0xFF);
  };
  if (script_.interrupt_hits > 0) {
    --script_.interrupt_hits;
    program_regs_ = regs_;
    const u16 sp = regs_["SP"];
    regs_["SP"] = static_cast<u16>(sp - 6);
    regs_["PC"] = kNmiExit;
    if (pass(kNmiExit)) {
      program_set_ = true;  // back into the program when resumed
      return;
    }
    regs_ = program_regs_;
    program_regs_.clear();
    return_at_ = std::chrono::steady_clock::now();
    return;
  }
  program_set_ = false;
  regs_["A"] = script_.end_a;
  regs_["X"] = script_.end_x;
  regs_["Y"] = script_.end_y;
  regs_["FL"] = script_.end_fl;
  if (script_.jams) {
    mode_ = Mode::kJammed;
    regs_["PC"] = static_cast<u16>(program_start_ + 2);
    ram_[regs_["PC"]] = 0x02;
    if (resources_["JAMAction"] != 0) return;  // VICE goes on silently
    running_ = false;
    send_event(0x61, {});
    return stop_events();
  }
  if (script_.brk) {
    const u16 back = static_cast<u16>(program_start_ + script_.brk_offset + 2);
    push(static_cast<u8>(back >> 8));
    push(static_cast<u8>(back));
    push(static_cast<u8>(regs_["FL"] | 0x30));
    push(static_cast<u8>(regs_["A"]));
    push(static_cast<u8>(regs_["X"]));
    push(static_cast<u8>(regs_["Y"]));
    const u16 routine = static_cast<u16>(ram_[0x0316] | ram_[0x0317] << 8);
    regs_["PC"] = routine;
    if (pass(routine)) {
      mode_ = Mode::kElsewhere;
      return;
    }
    return warm_start();
  }
  u16 ret = pull();
  ret = static_cast<u16>((ret | pull() << 8) + 1);
  if (at_exit(ret)) {
    regs_["PC"] = ret;
    if (pass(ret)) {
      mode_ = Mode::kElsewhere;  // goes on with the exit when resumed
      return;
    }
    return leave_exit();
  }
  arrive(ret);
}

// The KERNAL's interrupt exits: PLA TAY PLA TAX PLA RTI.
bool FakeVice::at_exit(u16 pc) {
  return (pc == kIrqExit || pc == kNmiExit) && kernal_[pc - 0xE000] == 0x68;
}

void FakeVice::leave_exit() {
  auto pull = [&] {
    regs_["SP"] = static_cast<u16>((regs_["SP"] + 1) & 0xFF);
    return ram_[0x100 + regs_["SP"]];
  };
  regs_["Y"] = pull();
  regs_["X"] = pull();
  regs_["A"] = pull();
  regs_["FL"] = pull();
  u16 ret = pull();
  ret = static_cast<u16>(ret | pull() << 8);
  arrive(ret);
}

void FakeVice::handle(u32 id, u8 command, const std::string& body) {
  auto reply = [&](u8 type, const std::string& b = {}) { send_frame(type, 0, id, b, command); };
  auto refuse = [&](u8 code) { send_frame(0x00, code, id, {}, command); };
  if (running_) {
    return_at_.reset();  // a stop holds the program where it is
    stop_events();
  }
  if (script_.refused_on == command) return refuse(0x83);
  if (script_.events_between) {
    send_event(0x31, register_body());
    send_event(0x7E, "\1\2\3");  // of a newer version, unknown to the client
  }
  switch (command) {
    case 0x81: return reply(0x81);
    case 0x82: {
      std::string b;
      const std::vector<std::pair<std::string, u16>> banks = {
          {"default", 1}, {"cpu", 0}, {"ram", script_.ram_bank},
          {"rom", 2},     {"io", 3},  {"cart", 4}};
      put16(b, static_cast<u32>(banks.size()));
      for (const auto& [name, bank] : banks) {
        b += static_cast<char>(3 + name.size());
        put16(b, bank);
        b += static_cast<char>(name.size());
        b += name;
      }
      return reply(0x82, b);
    }
    case 0x83: {
      std::string b;
      put16(b, static_cast<u32>(kRegisterIds.size()));
      for (const auto& [name, rid] : kRegisterIds) {
        b += static_cast<char>(3 + name.size());
        b += static_cast<char>(rid + script_.register_base);
        b += static_cast<char>(kRegisterBits.at(name));
        b += static_cast<char>(name.size());
        b += name;
      }
      return reply(0x83, b);
    }
    case 0x31: return reply(0x31, register_body());
    case 0x32: {
      if (body.size() < 3) return refuse(0x80);
      u16 count = get16(body, 1);
      if (body.size() < 3 + 4u * count) return refuse(0x80);
      for (u16 i = 0; i < count; ++i) {
        u8 rid = static_cast<u8>(body[3 + 4 * std::size_t{i} + 1]);
        u16 value = get16(body, 3 + 4 * std::size_t{i} + 2);
        bool known = false;
        for (const auto& [name, r] : kRegisterIds)
          if (static_cast<u8>(r + script_.register_base) == rid) {
            // A PC moved away from where the machine stands starts a program.
            if (name == "PC" && value != regs_["PC"]) {
              program_set_ = !in_loop(value) && value != kBrkRoutine;
              if (program_set_) program_start_ = value;
            }
            regs_[name] = value;
            known = true;
          }
        if (!known) return refuse(0x81);
      }
      return reply(0x31, register_body());
    }
    case 0x01:
    case 0x02: {
      if (body.size() < 8) return refuse(0x80);
      u16 start = get16(body, 1), end = get16(body, 3), bank = get16(body, 6);
      if (start > end || static_cast<u8>(body[5]) != 0) return refuse(0x81);
      if (bank != script_.ram_bank && bank != 0 && bank != 2 && bank != 3 && bank != 4)
        return refuse(0x81);
      std::size_t n = static_cast<std::size_t>(end - start) + 1;
      if (command == 0x01) {
        std::string b;
        put16(b, static_cast<u32>(n));
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t at = start + i;
          // The CPU's view (bank 0) sees the KERNAL at the top.
          b += static_cast<char>(bank == 0 && at >= 0xE000 ? kernal_[at - 0xE000] : ram_[at]);
        }
        return reply(0x01, b);
      }
      if (body.size() < 8 + n) return refuse(0x80);
      ++memory_sets_;
      for (std::size_t i = 0; i < n; ++i)
        if (bank == script_.ram_bank || (bank == 0 && !cpu_sees_rom(static_cast<u32>(start + i))))
          ram_[start + i] = static_cast<u8>(body[8 + i]);
      return reply(0x02);
    }
    case 0x12: {
      if (body.size() < 8) return refuse(0x80);
      u32 number = next_checkpoint_++;
      checkpoints_[number] = Checkpoint{get16(body, 0), get16(body, 2), static_cast<u8>(body[6]),
                                        body[7] != 0};
      reply(0x11, checkpoint_body(number, false));
      // VICE resumes the machine when a temporary checkpoint is set.
      if (body[7] != 0) resume();
      return;
    }
    case 0x22: {
      if (body.size() < 5 || body.size() < 5u + static_cast<u8>(body[4])) return refuse(0x80);
      auto c = checkpoints_.find(get32(body, 0));
      if (c == checkpoints_.end()) return refuse(0x01);
      c->second.condition = body.substr(5, static_cast<u8>(body[4]));
      return reply(0x22);
    }
    case 0x51: {
      if (body.empty() || body.size() < 1u + static_cast<u8>(body[0])) return refuse(0x80);
      auto r = resources_.find(body.substr(1, static_cast<u8>(body[0])));
      if (r == resources_.end()) return refuse(0x01);
      std::string b{1, 4};
      put32(b, static_cast<u32>(r->second));
      return reply(0x51, b);
    }
    case 0x52: {
      if (body.size() < 2) return refuse(0x80);
      const std::size_t name_length = static_cast<u8>(body[1]);
      if (body.size() < 3 + name_length) return refuse(0x80);
      auto r = resources_.find(body.substr(2, name_length));
      if (r == resources_.end()) return refuse(0x01);
      const std::size_t value_length = static_cast<u8>(body[2 + name_length]);
      if (body[0] != 1 || value_length != 4 || body.size() < 3 + name_length + 4)
        return refuse(0x81);
      r->second = static_cast<i32>(get32(body, 3 + name_length));
      return reply(0x52);
    }
    case 0x14: {
      for (const auto& [number, c] : checkpoints_)
        send_frame(0x11, 0, id, checkpoint_body(number, false), command);
      std::string b;
      put32(b, static_cast<u32>(checkpoints_.size()));
      return reply(0x14, b);
    }
    case 0x13:
      if (body.size() < 4) return refuse(0x80);
      if (checkpoints_.erase(get32(body, 0)) == 0) return refuse(0x81);
      return reply(0x13);
    case 0x72:
      if (body.empty() || body.size() < 1u + static_cast<u8>(body[0])) return refuse(0x80);
      typed_ += body.substr(1, static_cast<u8>(body[0]));
      return reply(0x72);
    case 0x85:
      if (!script_.knows_vice_info) return refuse(0x83);
      return reply(0x85, std::string("\x04\x03\x07\x01\x00\x04\x00\x00\x00\x00", 10));
    case 0xAA: reply(0xAA); return resume();
    default: return refuse(0x83);
  }
}

}  // namespace tavro::link::fakes
