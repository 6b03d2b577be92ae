#include "platform/text_screen.h"

#include <algorithm>

namespace tavro::platform {

TextScreen::TextScreen() { cells_.fill(Cell{}); }

void TextScreen::locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void TextScreen::color(int foreground, int background) {
  attr_ = static_cast<u8>((foreground & 15) | (background & 7) << 4);
}

void TextScreen::scroll_up() {
  copy_rows(2, 1, kRows - 1);
  for (int c = 1; c <= kColumns; ++c) cell(kRows, c) = Cell{' ', attr_};
}

void TextScreen::print(std::string_view text) {
  for (char ch : text) {
    if (column_ > kColumns) {
      column_ = 1;
      if (row_ == kRows) scroll_up();
      else ++row_;
    }
    cell(row_, column_) = Cell{static_cast<u8>(ch), attr_};
    ++column_;
  }
}

void TextScreen::newline() {
  column_ = 1;
  if (row_ == kRows) scroll_up();
  else ++row_;
}

void TextScreen::cls() {
  cells_.fill(Cell{' ', attr_});
  moves_.clear();
  row_ = 1;
  column_ = 1;
}

void TextScreen::set_cursor(int row, int column) {
  cursor_.row = std::clamp(row, 1, kRows);
  cursor_.column = std::clamp(column, 1, kColumns);
}

void TextScreen::show_cursor(bool visible) { cursor_.visible = visible; }

void TextScreen::cursor_shape(int first_line, int last_line) {
  cursor_.first_line = first_line;
  cursor_.last_line = last_line;
}

void TextScreen::copy_rows(int from_row, int to_row, int count) {
  count = std::min({count, kRows - from_row + 1, kRows - to_row + 1});
  if (count <= 0 || from_row == to_row) return;
  auto src = cells_.begin() + static_cast<std::ptrdiff_t>(index(from_row, 1));
  auto dst = cells_.begin() + static_cast<std::ptrdiff_t>(index(to_row, 1));
  auto n = static_cast<std::ptrdiff_t>(count * kColumns);
  if (dst < src) std::copy(src, src + n, dst);
  else std::copy_backward(src, src + n, dst + n);
  moves_.push_back(RowMove{from_row, to_row, count});
}

std::string TextScreen::row_text(int row) const {
  std::string text;
  for (int c = 1; c <= kColumns; ++c) text.push_back(static_cast<char>(cell(row, c).ch));
  return text;
}

std::vector<RowMove> TextScreen::take_row_moves() {
  std::vector<RowMove> moves;
  moves.swap(moves_);
  return moves;
}

}  // namespace tavro::platform
