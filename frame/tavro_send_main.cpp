#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "command/send_command.h"
#include "frame/targets.h"
#include "platform/host/data_files.h"
#include "platform/host/host_files.h"
#include "platform/host/steady_clock.h"
#include "platform/port/http_curl.h"
#include "platform/port/tcp_stream.h"

namespace {

// All of the standard input: a program file is at most 64 KB and two bytes.
tavro::platform::ReadResult read_standard_input() {
  std::string bytes;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::nullopt, std::strerror(errno)};
    if (n == 0) return {std::move(bytes), {}};
    bytes.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavro;
  platform::HostFiles files;
  platform::SteadyClock clock;
  auto data_dirs = platform::program_data_dirs();
  command::SendEnvironment env{files, read_standard_input, command::TextOut(STDOUT_FILENO, false),
                               command::TextOut(STDERR_FILENO, true),
                               [&](const std::string& target) {
                                 return frame::open_send_remote(target, files, data_dirs, clock,
                                                                platform::open_tcp_stream,
                                                                platform::make_curl_http);
                               }};
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = command::run_send_command(args, env);
  env.out.flush();
  env.err.flush();
  return status;
}
