// Setting and going to the twelve line marks.
#pragma once

#include "display/colours.h"
#include "editor/services.h"
#include "editor/state.h"

namespace tavro::editor {

// The mark a key selects: "0" to "9", "s" STARTMARK, "e" ENDMARK; -1 for
// any other key.
int mark_for_key(const std::string& key);

void SETMARK(State& state, const display::COLOURSETTYPE& COLOUR, Services& io);
void GOTOMARK(State& state, const display::COLOURSETTYPE& COLOUR, Services& io);

}  // namespace tavro::editor
