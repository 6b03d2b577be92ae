// The texts that name a target (--port, --send), tavro-send's command line
// (words split at NUL bytes) and the program files it is given: the first
// byte picks which, the rest is the input. Nothing may crash; what is
// accepted keeps its promises.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/send_command.h"
#include "link/target.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      link::TargetNameParse parsed = link::parse_target_name(text);
      if (parsed.target.has_value() == !parsed.error.empty()) __builtin_trap();
      if (parsed.target && parsed.target->kind == link::TargetKind::kVice &&
          parsed.target->vice.port == 0)
        __builtin_trap();
      break;
    }
    case 1: {
      std::vector<std::string> args;
      for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\0', at);
        if (end == std::string_view::npos) end = text.size();
        args.emplace_back(text.substr(at, end - at));
        at = end + 1;
      }
      command::SendOptions options;
      std::string why = command::parse_send_options(args, options);
      if (why.empty() && !options.help && !options.version &&
          (options.program.empty() || options.request.target.empty()))
        __builtin_trap();
      break;
    }
    default: {
      std::span<const u8> file(data + 1, size - 1);
      if (command::program_file_problem(file).empty()) {
        std::size_t load = file[0] | static_cast<std::size_t>(file[1]) << 8;
        if (load + file.size() - 2 > 0x10000) __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
