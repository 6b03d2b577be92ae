// Loading and saving the source under a name typed on the message bar.
#pragma once

#include <optional>
#include <string>

#include "assembler/state.h"
#include "display/colours.h"
#include "editor/services.h"
#include "editor/state.h"

namespace tavro::editor {

// Whether a character may be typed into a file name.
bool is_name_character(char c);

// The typed name as a host path: "\" and "/" both separate directories,
// and a leading "~" is `home`. Empty, with `problem` set, for a name the
// host cannot take.
std::string host_path(const std::string& name, std::string& problem, const std::string& home = {});

// What the bar says for a key that cannot be part of a name.
std::string refused_key_text(const std::string& key);

// Lets the user type a name after `prompt` ("Load: " or "save: "); nothing
// when the command was left with Enter right after the prompt.
std::optional<std::string> read_name(State& state, const display::COLOURSETTYPE& COLOUR,
                                     Services& io, const std::string& prompt);

// How many lines a save writes, from line 0: up to the last line of the
// text that is not blank, so that the empty lines after a loaded text do
// not grow the file at each save. Blank lines inside the text are kept.
int lines_to_save(const State& state);

// Sets the error bit of every loaded line that fails the line check, as if
// it had been typed; the lines keep their layout.
void mark_bad_lines(State& state, assembler::State& assembler, int count);

void EDITLOAD(State& state, assembler::State& assembler, const display::COLOURSETTYPE& COLOUR,
              Services& io);
void EDITSAVE(State& state, const display::COLOURSETTYPE& COLOUR, Services& io);

// Largest file the buffer holds: loading N lines makes LINECOUNT 23 + N,
// and the last index is 10000.
inline constexpr int kMaxFileLines = kLastIndex - kEmptyLineCount;

}  // namespace tavro::editor
