// The command line of `tavro`. Options choose the platform only; the
// editor itself always starts the same way.
#pragma once

#include <string>
#include <vector>

namespace tavro::frame {

struct Options {
  bool window = false;   // an SDL window instead of the terminal
  bool help = false;
  bool version = false;
  std::string error;     // a bad command line, in words
};

Options parse_options(const std::vector<std::string>& args);

inline constexpr const char* kUsage =
    "usage: tavro [--window] [--help] [--version]\n"
    "  --window   show the editor in a window instead of this terminal\n";

}  // namespace tavro::frame
