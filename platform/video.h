// The display adapter's services beyond the cells: the border colour and
// the character generator.
#pragma once

#include <span>

#include "platform/widths.h"

namespace tavro::platform {

class Video {
 public:
  virtual ~Video() = default;
  // The border (overscan) register, in the EGA 6-bit format: bits 5..0 are
  // secondary red, green, blue (1/3 each) and primary red, green, blue (2/3).
  virtual void set_border(u8 ega) = 0;
  // Installs `count` glyphs of `rows` bytes each (bit 7 leftmost) for the
  // codes 0 to count - 1.
  virtual void install_font(std::span<const u8> glyphs, int count, int rows) = 0;
  // Scan lines per character cell: 16 on a VGA-class display, 14 on EGA.
  virtual int cell_height() const = 0;
};

// The RGB colour (0xRRGGBB) of an EGA 6-bit border value.
u32 ega_rgb(u8 ega);
// The RGB colour of one of the 16 PC text colours (the VGA palette).
u32 pc_colour_rgb(int colour);

}  // namespace tavro::platform
