#include "command/send_command.h"

#include "assembler/messages.h"
#include "assembler/pass.h"
#include "link/state.h"
#include "platform/link_addresses.h"
#include "platform/version.h"

namespace tavro::command {
namespace {

constexpr std::string_view kCannotSend = "cannot send to ";
constexpr std::string_view kSendLost = ": link lost";
constexpr std::string_view kSent = "sent to ";
constexpr std::string_view kStartedAt = ", started at $";
constexpr std::string_view kOverResident = "the code would overwrite the transfer program";
constexpr std::string_view kPrefix = "tavro-send: ";

// --help: the usage line, then what each part does (as man/tavro-send.1).
constexpr const char* kSendOptions =
    "Writes a C64 program file (its load address, low byte first, then the\n"
    "code) into a running machine from its load address on.\n"
    "  PROGRAM         the program file; - reads it from the standard input\n"
    "  TARGET          vice (VICE's binary monitor at 127.0.0.1:6502),\n"
    "                  vice:HOST:PORT, ultimate:HOST[:PORT] (an Ultimate board,\n"
    "                  port 80), a parallel port device, unix:PATH (the socket\n"
    "                  cable) or sim. An Ultimate's password comes from\n"
    "                  TAVRO_ULTIMATE_PASSWORD or ~/.config/tavro/ultimate.conf,\n"
    "                  never from the command line\n"
    "  --run           start the program at its load address\n"
    "  -q, --quiet     print errors only\n"
    "  -h, --help      print this text\n"
    "  --version       print the version\n"
    "Exit status: 0 sent (and started), 2 unusable options or program file, or\n"
    "the target cannot be reached.\n";

}  // namespace

void report_sent(const SendRequest& request, i32 load, std::string_view prefix, TextOut& out) {
  if (request.quiet) return;
  out << prefix << kSent << request.target;
  if (request.run) out << kStartedAt << assembler::hex4(load);
  out << '\n';
}

std::string program_file_problem(std::span<const u8> file) {
  if (file.size() < 2) return "not a program file (no load address)";
  std::size_t load = file[0] | static_cast<std::size_t>(file[1]) << 8;
  if (load + (file.size() - 2) > 0x10000) return "the code runs past $FFFF";
  return {};
}

int send_program_file(const SendRequest& request, std::span<const u8> file,
                      const TargetOpener& open, std::string_view prefix, TextOut& out,
                      TextOut& err) {
  auto fail = [&](std::string_view why) {
    err << prefix << kCannotSend << request.target << ": " << why << '\n';
    return kExitUnusable;
  };
  if (std::string why = program_file_problem(file); !why.empty()) return fail(why);
  if (!open) return fail("no targets in this build");
  const i32 load = file[0] | file[1] << 8;
  link::OpenedRemote opened = open(request.target);
  if (!opened.remote) return fail(opened.error);
  link::Remote& remote = *opened.remote;
  link::State state;
  // A command line prints the target's reason whole.
  auto why = [&](std::string_view otherwise) {
    std::string whole = remote.reason();
    return whole.empty() ? std::string(otherwise) : whole;
  };
  if (!remote.connect(state)) {
    std::string line = remote.no_client_reason();
    return fail(why(line.empty() ? "no client answers" : line));
  }
  auto lost = [&] {
    err << prefix << request.target << kSendLost << '\n';
    return kExitUnusable;
  };
  for (std::size_t i = 2; i < file.size(); ++i) {
    i32 at = load + static_cast<i32>(i - 2);
    if (remote.resident_first() >= 0 && at >= remote.resident_first() &&
        at <= remote.resident_last()) {
      remote.end(0);
      return fail(kOverResident);
    }
    if (!remote.write(at, file[i]))
      return remote.lost() ? lost() : fail(why(assembler::msg::kOutputFailed));
  }
  if (!remote.flush()) return remote.lost() ? lost() : fail(why(assembler::msg::kOutputFailed));
  if (request.run) {
    i32 address = load;
    link::Remote::Start start = remote.start(address);
    if (start == link::Remote::Start::kFailed)
      return remote.lost() ? lost() : fail(why("the start was refused"));
    // The cable's transfer program takes the end only once the program has
    // returned; the other targets let it run on.
    if (remote.has_resident()) {
      link::Remote::Wait wait = link::Remote::Wait::kRunning;
      while (wait == link::Remote::Wait::kRunning) wait = remote.wait(0.05);
      if (wait == link::Remote::Wait::kLost) return lost();
    }
  }
  // The transfer program starts again from a line typed on an empty row.
  if (remote.has_resident()) {
    (void)remote.print("\x93");
    (void)remote.type(std::string(platform::kResidentSys) + "\r");
  }
  remote.end(0);
  if (remote.lost()) return lost();
  report_sent(request, load, prefix, out);
  return kExitOk;
}

std::string parse_send_options(const std::vector<std::string>& args, SendOptions& options) {
  std::vector<const std::string*> words;
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "-q" || a == "--quiet") {
      options.request.quiet = true;
    } else if (a == "--run") {
      options.request.run = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else {
      words.push_back(&a);
    }
  }
  if (options.help || options.version) return {};
  if (words.size() < 2) return "a program file and a target are needed";
  if (words.size() > 2) return "only one program file and one target";
  if (words[0]->empty()) return "the program file has no name";
  if (words[1]->empty()) return "the target has no name";
  options.program = *words[0];
  options.request.target = *words[1];
  return {};
}

int run_send_command(const std::vector<std::string>& args, SendEnvironment& env) {
  SendOptions options;
  if (std::string why = parse_send_options(args, options); !why.empty()) {
    env.err << kPrefix << why << '\n' << kSendUsage;
    return kExitUnusable;
  }
  if (options.help) {
    env.out << kSendUsage << kSendOptions;
    return kExitOk;
  }
  if (options.version) {
    env.out << "tavro-send " << platform::kVersion << '\n';
    return kExitOk;
  }
  platform::ReadResult read = options.program == "-"
                                  ? (env.read_input ? env.read_input() : platform::ReadResult{})
                                  : env.files.read(options.program);
  if (!read.bytes) {
    std::string name = options.program == "-" ? "the standard input" : options.program;
    env.err << kPrefix << "cannot read " << name << ": "
            << (read.error.empty() ? "nothing to read" : read.error) << '\n';
    return kExitUnusable;
  }
  std::span<const u8> file(reinterpret_cast<const u8*>(read.bytes->data()), read.bytes->size());
  return send_program_file(options.request, file, env.open_target, kPrefix, env.out, env.err);
}

}  // namespace tavro::command
