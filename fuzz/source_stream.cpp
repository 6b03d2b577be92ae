// Includes, blocks, loops and macros through the batch command, on an
// in-memory disk of several files: the input is the main source, and each
// line "==== NAME" begins another file, so that files can include each
// other (and themselves), and macros can call each other.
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
  std::string_view text = fuzz::as_text(data, size);
  std::string name = "in.asm";
  std::string contents;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.rfind("==== ", 0) == 0) {
      files.files[name] = contents;
      name = std::string(line.substr(5));
      contents.clear();
      continue;
    }
    contents += line;
    contents += '\n';
  }
  files.files[name] = contents;
  std::ostringstream out, err;
  command::AsmEnvironment env{files, {"/data"}, out, err};
  env.library_dir = "acmelib";  // ACME's library, for <...> names
  (void)command::run_asm_command({"in.asm", "-I", "lib", "-o", "out.prg"}, env);
  return 0;
}
