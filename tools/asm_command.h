// tavro-asm: the batch form of the assemble command, for makefiles and
// editors: SOURCE [-o OBJECT] [--labels FILE] [--list FILE] [-q].
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tavro::tools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitAssemblyErrors = 1;
inline constexpr int kExitUnusable = 2;

struct AsmEnvironment {
  platform::Files& files;
  std::vector<std::string> data_dirs;  // where "tavro.opc" is looked for after the current directory
  std::ostream& out;                   // report lines and summaries
  std::ostream& err;                   // diagnostics, one line each
};

int run_asm_command(const std::vector<std::string>& args, AsmEnvironment& env);

// SOURCE with its extension replaced by ".prg".
std::string default_object_name(const std::string& source);

}  // namespace tavro::tools
