#include <iostream>

#include "platform/data_files.h"
#include "platform/host_files.h"
#include "tools/asm_command.h"

int main(int argc, char** argv) {
  tavro::platform::HostFiles files;
  tavro::tools::AsmEnvironment env{files, tavro::platform::program_data_dirs(), std::cout, std::cerr};
  std::vector<std::string> args(argv + 1, argv + argc);
  std::ios::sync_with_stdio(false);
  return tavro::tools::run_asm_command(args, env);
}
