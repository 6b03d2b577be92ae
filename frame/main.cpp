// tavro: the editor, in this terminal or in a window.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

#include "frame/options.h"
#include "frame/run.h"
#include "platform/data_files.h"
#include "platform/host_files.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/window/window_backend.h"

namespace {

constexpr const char* kVersion = "tavro 0.1";

// Runs the editor on the chosen backend; the backend's destructor restores
// the terminal (or closes the window) before any message is printed.
std::string run_editor(const tavro::frame::Options& options) {
  using namespace tavro;
  platform::TextScreen screen;
  platform::HostFiles files;
  if (options.window) {
    platform::WindowBackend window(screen);
    frame::Platform p{screen, window, window, files, platform::program_data_dirs()};
    return frame::run(p);
  }
  if (!::isatty(0) || !::isatty(1)) return "tavro needs a terminal (or use --window)";
  platform::TerminalBackend terminal(screen);
  frame::Platform p{screen, terminal, terminal, files, platform::program_data_dirs()};
  return frame::run(p);
}

}  // namespace

int main(int argc, char** argv) {
  auto options = tavro::frame::parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.error.empty()) {
    std::cerr << "tavro: " << options.error << '\n' << tavro::frame::kUsage;
    return 2;
  }
  if (options.help) {
    std::cout << tavro::frame::kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << kVersion << '\n';
    return 0;
  }
  std::string problem;
  try {
    problem = run_editor(options);
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) {
    std::cerr << "tavro: " << problem << '\n';
    return 1;
  }
  return 0;
}
