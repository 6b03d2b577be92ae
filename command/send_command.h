// Sending a program file into a running machine: the second half of
// tavro-asm --send, and the whole of tavro-send PROGRAM TARGET [--run],
// which links libcurl for the Ultimate so that the static tavro-asm need not.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/asm_command.h"
#include "platform/files.h"

namespace tavro::command {

// Writes the code of `file` (a program file: its load address, low byte
// first, then the code) into the machine `request.target` names, and starts
// it with `request.run`. Messages begin with `prefix`. kExitOk when it
// landed (and started), kExitUnusable when the target could not be reached
// or was lost.
int send_program_file(const SendRequest& request, std::span<const u8> file,
                      const TargetOpener& open, std::string_view prefix, TextOut& out,
                      TextOut& err);

// "PREFIX sent to TARGET[, started at $C000]", unless quiet.
void report_sent(const SendRequest& request, i32 load, std::string_view prefix, TextOut& out);

// Why `file` cannot be sent: no load address, or code past $FFFF. Empty
// when it can (with no code, nothing is written).
std::string program_file_problem(std::span<const u8> file);

// tavro-send's command line: PROGRAM TARGET [--run] [-q] [-h].
struct SendOptions {
  std::string program;  // "-": the standard input
  SendRequest request;
  bool help = false;
  bool version = false;
};
// An empty string on success, else the complaint.
std::string parse_send_options(const std::vector<std::string>& args, SendOptions& options);

struct SendEnvironment {
  platform::Files& files;
  std::function<platform::ReadResult()> read_input;  // the standard input, for "-"
  TextOut out;
  TextOut err;
  TargetOpener open_target;
};

// tavro-send's body. Exit status: kExitOk landed (and started),
// kExitUnusable bad options or program file, or the target unreachable.
int run_send_command(const std::vector<std::string>& args, SendEnvironment& env);

inline constexpr const char* kSendUsage = "usage: tavro-send PROGRAM.prg TARGET [--run] [-q]\n";

}  // namespace tavro::command
