// The program's start-up sequence and its run, over whatever backends the
// caller chose: the frame creates the state of every subsystem, hands each
// what it needs, and runs the editor until the user quits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/remote_target.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine_probe.h"
#include "platform/port.h"
#include "platform/text_screen.h"
#include "platform/video.h"

namespace tavro::frame {

struct Platform {
  platform::TextScreen& screen;
  platform::Keyboard& keyboard;
  platform::Video& video;
  platform::Files& files;
  std::vector<std::string> data_dirs;
  platform::Clock& clock;
  std::vector<std::string> machine_file_paths;  // where tavro.mdf is looked for, in order
  platform::Port* port = nullptr;               // the link's port, if one could be opened
  std::string port_problem;                     // why not
  std::function<void()> before_assemble;
  std::function<void()> after_assemble;  // e.g. show the virtual C64's screen
  link::Remote* remote = nullptr;        // VICE or an Ultimate instead of the port
  platform::MachineProbe* machine =
      nullptr;               // the virtual C64, which can say where a program stopped
  std::string home;          // what "~" stands for in a typed file name
  std::string start_note;    // on the message bar in place of the title, when not empty
  std::string recovery_dir;  // where unsaved text goes when a signal ends the run
  // Makes a folder and those above it; returns why not, or "".
  std::function<std::string(const std::string&)> make_dirs;
};

// Thrown by run() when an ending signal came (platform/end_signals.h): the
// signal, and where the unsaved text was kept, or why it could not be.
struct Ended {
  int signal = 0;
  bool changed = false;  // there was unsaved text
  std::string kept_at;
  std::string error;
};

// Runs start-up and the editor. Returns an empty string when the user
// quit, else why the editor could not start.
std::string run(Platform& platform);

}  // namespace tavro::frame
