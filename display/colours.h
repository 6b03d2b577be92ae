// The six colour sets of the editor and the command that steps through them.
#pragma once

#include <array>
#include <functional>

#include "platform/text_screen.h"
#include "platform/video.h"
#include "platform/widths.h"

namespace tavro::display {

struct COLOURSETTYPE {
  i16 BACK = 0;       // background of every editor row, 0 to 7
  i16 HIGHLIGHT = 0;  // lines inside the marked block
  i16 BORDER = 0;     // border register value, EGA 6-bit format
  i16 COND = 0;       // the status line
  i16 BAD = 0;        // lines whose last check failed
  i16 TEXT = 0;       // ordinary lines
  i16 BAR = 0;        // the message bar
  friend bool operator==(const COLOURSETTYPE&, const COLOURSETTYPE&) = default;
};

inline constexpr int kColourSets = 6;
extern const std::array<COLOURSETTYPE, kColourSets> kColourSetTable;

struct State {
  COLOURSETTYPE COLOUR;  // the colours in use
  i16 COLOURSET = 0;     // the set the next SETCOLOURS applies
};

// Applies set COLOURSET, moves COLOURSET on (5 wraps to 0), sets the
// border, clears the screen in TEXT on BACK and redraws the editor.
void SETCOLOURS(State& state, platform::Video& video, platform::TextScreen& screen,
                const std::function<void()>& redraw_editor);

}  // namespace tavro::display
