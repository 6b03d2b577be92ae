// tavro: the editor, in this terminal or in a window.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>

#include "display/glyphs.h"
#include "frame/c64_displays.h"
#include "frame/c64_view.h"
#include "frame/options.h"
#include "frame/presenting_port.h"
#include "frame/recovery.h"
#include "frame/run.h"
#include "frame/targets.h"
#include "link/machine_file.h"
#include "link/target.h"
#include "platform/end_signals.h"
#include "platform/host/data_files.h"
#include "platform/host/host_files.h"
#include "platform/host/steady_clock.h"
#include "platform/port/http_curl.h"
#include "platform/port/parport_port.h"
#include "platform/port/socket_port.h"
#include "platform/port/tcp_stream.h"
#include "platform/terminal/terminal_backend.h"
#include "platform/version.h"
#include "platform/window/window_backend.h"
#include "sim/virtual_c64.h"

namespace {

// "unix:PATH" is a cable served on a socket; anything else a parallel port.
tavro::platform::OpenedPort open_port(const std::string& name) {
  if (name.rfind("unix:", 0) == 0) return tavro::platform::open_socket_port(name.substr(5));
  return tavro::platform::open_parport(name);
}

const char* env(const char* name) { return std::getenv(name); }

// Runs the editor on the chosen backend; the backend's destructor restores
// the terminal (or closes the window) before any message is printed.
std::string run_editor(const tavro::frame::Options& options) {
  using namespace tavro;
  platform::TextScreen screen;
  platform::HostFiles files;
  const std::string home = env("HOME") ? env("HOME") : "";
  const std::string recovery = frame::recovery_dir(env("XDG_STATE_HOME"), env("HOME"));
  std::string start_note;
  if (auto kept = frame::kept_files(files, recovery); !kept.empty()) {
    std::string shown = frame::shown_path(kept.back(), home);
    std::cerr << "tavro: the unsaved text of an earlier run is in " << kept.back() << '\n';
    start_note = frame::kept_note(shown);
  }
  platform::SteadyClock clock;
  platform::OpenedPort port;
  std::unique_ptr<sim::VirtualC64> virtual_c64;
  link::OpenedRemote remote;
  auto name = link::parse_target_name(options.port);
  if (!name.target) {
    port.error = options.port + ": " + name.error;
  } else if (link::is_network_target(name.target->kind)) {
    remote = frame::open_network_remote(*name.target, clock, platform::open_tcp_stream,
                                        platform::make_curl_http);
    port.error = remote.error;
  } else if (options.port == "sim") {
    auto variable = [](const char* key) -> std::string {
      const char* value = std::getenv(key);
      return value != nullptr ? value : "";
    };
    const sim::RomChoice roms = sim::find_roms(
        files, sim::rom_search(options.roms, variable("TAVRO_C64_ROMS"),
                               sim::vice_rom_places(variable("XDG_DATA_HOME"), variable("HOME"))));
    if (!roms.problem.empty()) std::fprintf(stderr, "tavro: %s\n", roms.problem.c_str());
    virtual_c64 = std::make_unique<sim::VirtualC64>(files, platform::program_data_dirs(), &clock,
                                                    roms);
    port.error = virtual_c64->error();
  } else {
    port = open_port(options.port);
  }
  platform::Port* link_port = virtual_c64 ? virtual_c64->port() : port.port.get();
  // The link's port, presenting the screen as the link goes on. With the
  // virtual C64 the keyboard goes through C64Keyboard, which shows it.
  auto start = [&](platform::Keyboard& keyboard, platform::Video& video, frame::C64Display* display,
                   std::function<void()> present) {
    std::unique_ptr<frame::C64Keyboard> c64_keys;
    if (virtual_c64 && virtual_c64->port() && display)
      c64_keys = std::make_unique<frame::C64Keyboard>(keyboard, *display, virtual_c64->machine(),
                                                      clock);
    std::function<void()> presenting_fn = [&, present] {
      present();
      if (c64_keys) c64_keys->refresh();
    };
    std::unique_ptr<frame::PresentingPort> presenting;
    if (link_port)
      presenting = std::make_unique<frame::PresentingPort>(*link_port, clock, presenting_fn);
    frame::Platform p{screen,
                      c64_keys ? static_cast<platform::Keyboard&>(*c64_keys) : keyboard,
                      video,
                      files,
                      platform::program_data_dirs(),
                      clock,
                      link::machine_file_paths(
                          link::machine_file_env(platform::program_data_dirs())),
                      presenting.get(),
                      port.error,
                      {},
                      {},
                      remote.remote.get()};
    if (c64_keys) p.before_assemble = [&] { c64_keys->begin_assembly(); };
    if (virtual_c64)
      p.after_assemble = [&] {
        if (c64_keys) c64_keys->end_assembly();
        virtual_c64->show_screen(files);
      };
    p.machine = virtual_c64.get();
    p.home = home;
    p.start_note = start_note;
    p.recovery_dir = recovery;
    p.make_dirs = platform::make_private_folders;
    return frame::run(p);
  };
  if (options.window) {
    platform::WindowBackend window(screen);
    std::unique_ptr<frame::WindowC64Display> display;
    if (virtual_c64 && virtual_c64->port())
      display = std::make_unique<frame::WindowC64Display>(window);
    if (virtual_c64) window.set_title_note(virtual_c64->description());
    return start(window, window, display.get(), [&] { window.present(); });
  }
  if (!::isatty(0) || !::isatty(1)) return "tavro needs a terminal (or use --window)";
  platform::TerminalBackend terminal(screen, display::cell_glyphs());
  terminal.set_cells(options.cells);
  frame::TerminalC64Display display(terminal);
  return start(terminal, terminal, &display, [&] { terminal.present(); });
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
    std::cout << "tavro " << tavro::platform::kVersion << '\n';
    return 0;
  }
  if (options.window) {
    std::string reason = tavro::platform::missing_display();
    if (!reason.empty()) {
      std::cerr << "tavro: " << reason << '\n';
      return 2;
    }
  }
  std::string problem;
  // Caught from here on: a hang-up or SIGTERM first keeps unsaved text.
  tavro::platform::EndSignals end_signals;
  try {
    problem = run_editor(options);
  } catch (const tavro::frame::Ended& ended) {
    if (!ended.kept_at.empty())
      std::cerr << "tavro: the unsaved text is in " << ended.kept_at << '\n';
    else if (ended.changed)
      std::cerr << "tavro: the unsaved text could not be kept: " << ended.error << '\n';
    // Ended as the signal ends a program, for whoever waits for it.
    std::signal(ended.signal, SIG_DFL);
    std::raise(ended.signal);
    return 128 + ended.signal;
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (!problem.empty()) {
    std::cerr << "tavro: " << problem << '\n';
    return 1;
  }
  return 0;
}
