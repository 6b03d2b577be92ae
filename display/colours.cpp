#include "display/colours.h"

namespace tavro::display {

// Fields in record order: BACK, HIGHLIGHT, BORDER, COND, BAD, TEXT, BAR.
const std::array<COLOURSETTYPE, kColourSets> kColourSetTable = {{
    {0, 1, 5, 14, 4, 14, 2},
    {1, 3, 9, 3, 14, 9, 15},
    {2, 3, 58, 10, 15, 10, 1},
    {0, 6, 56, 1, 15, 2, 15},
    {1, 9, 52, 5, 0, 15, 10},
    {7, 2, 1, 12, 8, 0, 15},
}};

void SETCOLOURS(State& state, platform::Video& video, platform::TextScreen& screen,
                const std::function<void()>& redraw_editor) {
  int set = state.COLOURSET >= 0 && state.COLOURSET < kColourSets ? state.COLOURSET : 0;
  state.COLOUR = kColourSetTable[static_cast<std::size_t>(set)];
  state.COLOURSET = static_cast<i16>(set + 1 > 5 ? 0 : set + 1);
  video.set_border(static_cast<u8>(state.COLOUR.BORDER));
  screen.color(state.COLOUR.TEXT, state.COLOUR.BACK);
  screen.cls();
  if (redraw_editor) redraw_editor();
}

}  // namespace tavro::display
