#include <cstdlib>
#include <iostream>

#include "platform/host/data_files.h"
#include "platform/host/host_files.h"
#include "tools/run_tool.h"

int main(int argc, char** argv) {
  tavro::platform::HostFiles files;
  auto variable = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
  };
  tavro::tools::RunEnvironment env{files,
                                   tavro::platform::program_data_dirs(),
                                   std::cout,
                                   std::cerr,
                                   variable("TAVRO_C64_ROMS"),
                                   tavro::sim::vice_rom_places(variable("XDG_DATA_HOME"),
                                                               variable("HOME"))};
  return tavro::tools::run_tool(std::vector<std::string>(argv + 1, argv + argc), env);
}
