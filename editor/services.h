// What the editor is handed by the frame: the platform services and the
// commands that live in other subsystems.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "platform/video.h"

namespace tavro::editor {

struct Services {
  platform::TextScreen& screen;
  platform::Keyboard& keyboard;
  platform::Video& video;
  platform::Files& files;
  std::vector<std::string> data_dirs;  // where the program's data files are looked for
  // The assemble command; it takes over the screen and returns when done.
  std::function<void()> assemble;
  std::string home;        // what "~" stands for at the start of a file name; "" for none
  std::string start_note;  // on the message bar at the start in place of the title
};

}  // namespace tavro::editor
