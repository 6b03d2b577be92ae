#include <unistd.h>

#include "platform/data_files.h"
#include "platform/host_files.h"
#include "tools/asm_command.h"

int main(int argc, char** argv) {
  tavro::platform::HostFiles files;
  tavro::tools::AsmEnvironment env{files, tavro::platform::program_data_dirs(),
                                   tavro::tools::TextOut(STDOUT_FILENO, false),
                                   tavro::tools::TextOut(STDERR_FILENO, true)};
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = tavro::tools::run_asm_command(args, env);
  env.out.flush();
  env.err.flush();
  return status;
}
