#include <unistd.h>

#include <cstdlib>

#include "command/asm_command.h"
#include "frame/targets.h"
#include "link/target.h"
#include "platform/host/child_program.h"
#include "platform/host/data_files.h"
#include "platform/host/host_files.h"
#include "platform/host/steady_clock.h"
#include "platform/port/tcp_stream.h"

namespace {

constexpr const char* kSender = "tavro-send";

// An Ultimate is reached over HTTP through libcurl, and a host name is looked
// up through the C library's resolver: neither links cleanly into a static
// program. tavro-send, installed beside tavro-asm, sends the program file it
// reads on its standard input. Its password it finds itself, in the
// environment or its config file, never on the command line. VICE at a
// numeric address stays here.
std::optional<tavro::command::HandedOff> hand_to_sender(const tavro::command::SendRequest& request,
                                                        std::span<const tavro::u8> file) {
  using namespace tavro;
  link::TargetNameParse name = link::parse_target_name(request.target);
  if (!name.target) return std::nullopt;
  const bool vice_by_name = name.target->kind == link::TargetKind::kVice &&
                            !platform::is_numeric_address(name.target->vice.host);
  if (name.target->kind != link::TargetKind::kUltimate && !vice_by_name) return std::nullopt;
  command::HandedOff handed;
  std::string sender = platform::find_companion_program(kSender);
  if (sender.empty()) {
    handed.error = std::string(kSender) +
                   " is needed for an Ultimate or a host name and was found neither beside "
                   "tavro-asm nor on PATH";
    return handed;
  }
  std::vector<std::string> args{"-", request.target, "-q"};
  if (request.run) args.emplace_back("--run");
  platform::ChildResult ran = platform::run_with_input(
      sender, args, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
  if (!ran.error.empty()) {
    handed.error = ran.error;
    return handed;
  }
  // Its own messages are on the shared standard error; its status is ours.
  handed.status = ran.status;
  return handed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavro;
  platform::HostFiles files;
  platform::SteadyClock clock;
  auto data_dirs = platform::program_data_dirs();
  command::AsmEnvironment env{files,
                              data_dirs,
                              command::TextOut(STDOUT_FILENO, false),
                              command::TextOut(STDERR_FILENO, true),
                              [&](const std::string& target) {
                                return frame::open_send_remote(target, files, data_dirs, clock,
                                                               platform::open_tcp_address, nullptr);
                              },
                              hand_to_sender};
  // ACME's library folder, for <...> names, as acme takes it.
  if (const char* library = std::getenv("ACME")) env.library_dir = library;
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = command::run_asm_command(args, env);
  env.out.flush();
  env.err.flush();
  return status;
}
