// Unsaved text kept when a signal ends the editor (a hang-up, SIGTERM): it
// goes into the state folder under the first free name "unsaved-N.asm",
// written as a save writes it, and the next start names it.
#pragma once

#include <string>
#include <vector>

#include "editor/state.h"
#include "platform/files.h"

namespace tavro::frame {

inline constexpr int kMostKeptFiles = 99;

// $XDG_STATE_HOME/tavro, else HOME/.local/state/tavro (XDG_STATE_HOME is
// used only when it is an absolute path); "" with neither.
std::string recovery_dir(const char* xdg_state_home, const char* home);

std::string kept_path(const std::string& dir, int n);

// Writes the text into the first free name of `dir`, which must exist.
// Returns the path, or "" with `error` set.
std::string keep_unsaved(platform::Files& files, const std::string& dir, const editor::State& text,
                         std::string& error);

// The kept files in `dir` now, lowest number first.
std::vector<std::string> kept_files(const platform::Files& files, const std::string& dir);

// `path` with the home folder written "~", as a name typed at the load
// prompt may start.
std::string shown_path(const std::string& path, const std::string& home);

// What the start says on the message bar about the newest kept file, in
// 40 columns at most.
std::string kept_note(const std::string& shown);

}  // namespace tavro::frame
