// A screen of characters in colours of its own, as another machine shows
// it (the virtual C64): 40 x 25 cells, each a character and two RGB
// colours, and the border colour beside each row. The terminal draws it
// in place of the editor's grid.
#pragma once

#include <array>

#include "platform/text_screen.h"
#include "platform/widths.h"

namespace tavro::platform {

struct PictureCell {
  char32_t ch = U' ';
  u32 foreground = 0;  // 0xRRGGBB
  u32 background = 0;
  friend bool operator==(const PictureCell&, const PictureCell&) = default;
};

struct CharPicture {
  static constexpr int kColumns = TextScreen::kColumns;
  static constexpr int kRows = TextScreen::kRows;
  std::array<PictureCell, kColumns * kRows> cells{};
  std::array<u32, kRows> border{};  // beside each row; above the first and below the last row too
  // Each row's background, so that a terminal of few colours keeps the
  // border apart from it; 0 with the rest.
  std::array<u32, kRows> background{};
  const PictureCell& cell(int row, int column) const {  // 0-based
    return cells[static_cast<std::size_t>(row * kColumns + column)];
  }
  friend bool operator==(const CharPicture&, const CharPicture&) = default;
};

}  // namespace tavro::platform
