#include "frame/options.h"

namespace tavro::frame {

Options parse_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--window") options.window = true;
    else if (a == "--port") {
      if (i + 1 < args.size() && !args[i + 1].empty()) options.port = args[++i];
      else if (options.error.empty()) options.error = "--port needs a device";
    } else if (a.rfind("--port=", 0) == 0 && a.size() > 7) options.port = a.substr(7);
    else if (a == "--roms") {
      if (i + 1 < args.size() && !args[i + 1].empty()) options.roms = args[++i];
      else if (options.error.empty()) options.error = "--roms needs a folder";
    } else if (a.rfind("--roms=", 0) == 0 && a.size() > 7) options.roms = a.substr(7);
    else if (a == "--cells=1" || a == "--cells=2") options.cells = a.back() - '0';
    else if (a.rfind("--cells", 0) == 0) {
      if (options.error.empty()) options.error = "--cells takes 1 or 2";
    } else if (a == "-h" || a == "--help") options.help = true;
    else if (a == "--version") options.version = true;
    else if (options.error.empty()) options.error = "unknown argument " + a;
  }
  return options;
}

}  // namespace tavro::frame
