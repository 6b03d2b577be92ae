// A whole source through the batch command, on an in-memory disk, with
// every output it can write, and symbols defined on the command line.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command/asm_command.h"
#include "platform/headless/memory_files.h"
#include "support.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::MemoryFiles files;
  files.files["/data/tavro.opc"] = fuzz::opcode_text();
  files.files["in.asm"] = std::string(fuzz::as_text(data, size));
  std::ostringstream out, err;
  command::AsmEnvironment env{files, {"/data"}, out, err};
  std::vector<std::string> args = {"in.asm",  "-o",     "out.prg", "--labels",
                                   "out.lbl", "--list", "out.lst"};
  // A title line (never assembled) that begins with -D is also given as
  // options, one a blank: the symbol definitions of the command line.
  std::string_view text = files.files["in.asm"];
  if (text.rfind("-D", 0) == 0) {
    std::string_view title = text.substr(0, text.find_first_of("\r\n"));
    while (!title.empty()) {
      std::size_t blank = title.find(' ');
      args.emplace_back(title.substr(0, blank));
      title = blank == std::string_view::npos ? std::string_view() : title.substr(blank + 1);
    }
  }
  (void)command::run_asm_command(args, env);
  return 0;
}
