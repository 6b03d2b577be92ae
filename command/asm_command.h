// tavro-asm: the batch form of the assemble command, for makefiles and
// editors: SOURCE [-o OBJECT] [-D NAME=VALUE]... [--labels FILE]
// [--list FILE] [-q] [--send TARGET [--run]].
#pragma once

#include <charconv>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "link/remote_target.h"
#include "platform/files.h"

namespace tavro::command {

// Where the command's text goes: a stream (tests, the benchmark) or, for
// the program itself, a file descriptor. With the descriptor the program
// never sets up the stream library, whose locales cost more at start-up
// than assembling a small program.
class TextOut {
 public:
  TextOut(std::ostream& stream) : stream_(&stream) {}  // NOLINT: streams convert on purpose
  // `each_line`: written at every line end (diagnostics); else when the
  // command is done.
  TextOut(int fd, bool each_line) : fd_(fd), each_line_(each_line) {}
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  ~TextOut() { flush(); }

  TextOut& operator<<(std::string_view text);
  TextOut& operator<<(const char* text) { return *this << std::string_view(text); }
  TextOut& operator<<(const std::string& text) { return *this << std::string_view(text); }
  TextOut& operator<<(char c) { return *this << std::string_view(&c, 1); }
  template <class Number>
    requires(std::is_integral_v<Number> && !std::is_same_v<Number, bool>)
  TextOut& operator<<(Number n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  void flush();

 private:
  std::ostream* stream_ = nullptr;
  int fd_ = -1;
  bool each_line_ = false;
  std::string pending_;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitAssemblyErrors = 1;
inline constexpr int kExitUnusable = 2;  // also: the --send target cannot be reached

// Opens the machine a --send text names; the program's frame hands in the
// one with the real backends.
using TargetOpener = std::function<link::OpenedRemote(const std::string& target)>;

// What to send where, and whether to start it.
struct SendRequest {
  std::string target;
  bool run = false;
  bool quiet = false;  // errors only
};

// What became of a program handed to another program to send.
struct HandedOff {
  int status = kExitUnusable;  // its exit status
  std::string error;           // why it could not be handed on at all
};

// Hands the program file (load address first) to another program, for the
// targets this one does not reach itself; none when `request.target` is
// reached here.
using SendHandOff =
    std::function<std::optional<HandedOff>(const SendRequest& request, std::span<const u8> file)>;

struct AsmEnvironment {
  platform::Files& files;
  std::vector<std::string>
      data_dirs;                  // where "tavro.opc" is looked for after the current directory
  TextOut out;                    // report lines and summaries
  TextOut err;                    // diagnostics, one line each
  TargetOpener open_target = {};  // none: --send is refused
  SendHandOff hand_off = {};      // none: every target is opened here
  std::string library_dir = {};   // where <...> names are looked for after the -I folders
};

int run_asm_command(const std::vector<std::string>& args, AsmEnvironment& env);

// SOURCE with its extension replaced by ".prg".
std::string default_object_name(const std::string& source);

}  // namespace tavro::command
