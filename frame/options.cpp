#include "frame/options.h"

namespace tavro::frame {

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  for (const auto& a : args) {
    if (a == "--window") options.window = true;
    else if (a == "-h" || a == "--help") options.help = true;
    else if (a == "--version") options.version = true;
    else if (options.error.empty()) options.error = "unknown argument " + a;
  }
  return options;
}

}  // namespace tavro::frame
