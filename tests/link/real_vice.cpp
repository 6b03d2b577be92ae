#include "tests/link/real_vice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "link/vice_monitor.h"
#include "platform/host/steady_clock.h"
#include "platform/port/tcp_stream.h"

namespace tavro::link::test {

namespace fs = std::filesystem;

namespace {

bool executable(const fs::path& p) {
  return ::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p);
}

bool port_free(u16 port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Tests run side by side: a port is taken by holding a lock on a file
// named after it, for as long as the x64sc on it lives.
int lock_port(u16 port) {
  std::string name =
      (fs::temp_directory_path() / ("tavro-vice-port-" + std::to_string(port) + ".lock")).string();
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !port_free(port)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A port of the range in $TAVRO_VICE_PORTS, waiting a while for one when
// the tests beside this one hold them all; else any free one.
u16 free_port(int& lock, bool& ranged) {
  lock = -1;
  ranged = false;
  if (const char* range = std::getenv("TAVRO_VICE_PORTS")) {
    ranged = true;
    std::string r = range;
    auto dash = r.find('-');
    int first = std::atoi(r.substr(0, dash).c_str());
    int last = dash == std::string::npos ? first : std::atoi(r.substr(dash + 1).c_str());
    for (int tries = 0; tries < 300; ++tries) {
      for (int port = first; port > 0 && port <= last && port < 65536; ++port)
        if ((lock = lock_port(static_cast<u16>(port))) >= 0) return static_cast<u16>(port);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  u16 port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  if (port != 0) lock = lock_port(port);
  return lock >= 0 ? port : 0;
}

std::string lock_name(u16 port) {
  return (fs::temp_directory_path() / ("tavro-vice-port-" + std::to_string(port) + ".lock"))
      .string();
}

// One monitor session: a few requests, then the machine runs on.
struct Session {
  explicit Session(u16 port) {
    opened = platform::open_tcp_stream("127.0.0.1", port, 1.0);
    if (opened.stream) monitor = std::make_unique<vice::Monitor>(*opened.stream, clock, 2.0);
  }
  ~Session() {
    if (monitor && !monitor->lost()) (void)monitor->exit();
    monitor.reset();
  }
  bool ok() const { return monitor != nullptr && !monitor->lost(); }
  std::string error() const { return monitor ? monitor->error() : opened.error; }
  platform::SteadyClock clock;
  platform::OpenedStream opened;
  std::unique_ptr<vice::Monitor> monitor;
};

char screen_char(u8 code) {
  code &= 0x7F;
  if (code == 0) return '@';
  if (code <= 26) return static_cast<char>('A' + code - 1);
  if (code >= 0x20 && code <= 0x3F) return static_cast<char>(code);
  return '.';
}

}  // namespace

std::string RealVice::find(std::string& why) {
  if (const char* given = std::getenv("TAVRO_X64SC"); given != nullptr && *given != '\0') {
    if (executable(given)) return given;
    why = std::string("TAVRO_X64SC=") + given + " is not an executable";
    return {};
  }
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    for (std::size_t at = 0; at <= p.size();) {
      std::size_t end = p.find(':', at);
      if (end == std::string::npos) end = p.size();
      fs::path candidate = fs::path(p.substr(at, end - at)) / "x64sc";
      if (end > at && executable(candidate)) return candidate;
      at = end + 1;
    }
  }
  fs::path beside = fs::path(TAVRO_SOURCE_DIR) / ".." / "shared" / "vice" / "bin" / "x64sc";
  if (executable(beside)) return fs::weakly_canonical(beside);
  why = "no x64sc (TAVRO_X64SC, PATH, ../shared/vice)";
  return {};
}

std::unique_ptr<RealVice> RealVice::start(const std::string& x64sc, std::string& why) {
  std::unique_ptr<RealVice> vice(new RealVice);
  const char* warp = std::getenv("TAVRO_VICE_WARP");
  vice->warp_ = warp == nullptr || std::string(warp) != "0";
  vice->port_ = free_port(vice->lock_, vice->ranged_);
  if (vice->port_ == 0) {
    why = "no free port for x64sc";
    return nullptr;
  }
  std::string folder = (fs::temp_directory_path() / "tavro-vice-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    why = "no scratch folder";
    return nullptr;
  }
  vice->folder_ = folder;
  for (const char* sub : {"state/vice", "config", "cache", "data"})
    fs::create_directories(fs::path(folder) / sub);
  std::vector<std::string> args = {x64sc,
                                   "-default",
                                   "-binarymonitor",
                                   "-binarymonitoraddress",
                                   "ip4://127.0.0.1:" + std::to_string(vice->port_),
                                   "-sounddev",
                                   "dummy"};
  // A build of its own keeps its system files beside it.
  fs::path share = fs::path(x64sc).parent_path() / ".." / "share" / "vice";
  if (fs::is_directory(share)) {
    args.insert(args.begin() + 2, "-directory");
    args.insert(args.begin() + 3, fs::weakly_canonical(share).string());
  }
  if (vice->warp_) args.push_back("-warp");
  pid_t pid = ::fork();
  if (pid < 0) {
    why = "cannot start x64sc";
    return nullptr;
  }
  if (pid == 0) {
    ::setsid();
    for (const char* var : {"STATE", "CONFIG", "CACHE", "DATA"}) {
      std::string name = std::string("XDG_") + var + "_HOME";
      std::string lower = var;
      for (char& c : lower) c = static_cast<char>(std::tolower(c));
      ::setenv(name.c_str(), (folder + "/" + lower).c_str(), 1);
    }
    std::string log = folder + "/stdout.log";
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (out != nullptr) ::dup2(::fileno(stdout), 2);
    std::FILE* in = std::freopen("/dev/null", "r", stdin);
    (void)in;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  vice->pid_ = pid;
  if (!vice->wait_ready(30.0, why)) {
    why = "x64sc did not come to READY: " + why + " (see " + folder + "/stdout.log)";
    return nullptr;
  }
  return vice;
}

RealVice::~RealVice() {
  kill();
  if (lock_ >= 0) {
    // An ephemeral port's file would only pile up.
    if (!ranged_) ::unlink(lock_name(port_).c_str());
    ::close(lock_);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
}

bool RealVice::alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0; }

void RealVice::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool RealVice::wait_ready(double seconds, std::string& why) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      why = "x64sc ended";
      return false;
    }
    {
      std::string ignored;
      std::string text = screen(ignored);
      if (text.find("READY.") != std::string::npos && reg("PC") >= 0xE5CD && reg("PC") <= 0xE5D4)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  why = "no READY.";
  return false;
}

std::string RealVice::screen(std::string& why) {
  Session s(port_);
  if (!s.ok()) {
    why = s.error();
    return {};
  }
  auto banks = s.monitor->banks();
  u16 ram = 0;
  if (banks)
    for (const auto& b : *banks)
      if (b.name == "ram") ram = b.id;
  auto bytes = s.monitor->memory_get(0x0400, 0x07E7, ram);
  if (!bytes) {
    why = s.error();
    return {};
  }
  std::string text;
  for (std::size_t row = 0; row < 25; ++row) {
    std::string line;
    for (std::size_t col = 0; col < 40; ++col)
      line += screen_char(static_cast<u8>((*bytes)[row * 40 + col]));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

int RealVice::reg(const std::string& name) {
  Session s(port_);
  if (!s.ok()) return -1;
  auto names = s.monitor->register_names();
  auto values = s.monitor->registers();
  if (!names || !values) return -1;
  for (const auto& n : *names)
    if (n.name == name)
      for (const auto& v : *values)
        if (v.id == n.id) return v.value;
  return -1;
}

int RealVice::resource(const std::string& name) {
  Session s(port_);
  if (!s.ok()) return -1;
  auto r = s.monitor->resource_get(name);
  return r && r->number ? r->value : -1;
}

bool RealVice::echoes(std::string& why) {
  {
    Session s(port_);
    if (!s.ok()) {
      why = s.error();
      return false;
    }
    auto banks = s.monitor->banks();
    u16 ram = 0;
    if (banks)
      for (const auto& b : *banks)
        if (b.name == "ram") ram = b.id;
    // Blank screen memory first, so an old answer cannot count.
    if (!s.monitor->memory_set(0x0400, std::string(1000, ' '), ram) ||
        !s.monitor->keyboard_feed("PRINT 12345\r")) {
      why = s.error();
      return false;
    }
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    text = screen(why);
    if (text.find("\n 12345\n") != std::string::npos) return true;
  }
  why = "no answer to PRINT 12345; the screen:\n" + text;
  return false;
}

bool RealVice::reset(std::string& why) {
  {
    Session s(port_);
    if (!s.ok() || !s.monitor->call(0xCC, std::string(1, '\0'))) {
      why = s.error();
      return false;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return wait_ready(30.0, why);
}

}  // namespace tavro::link::test
