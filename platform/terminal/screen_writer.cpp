#include "platform/terminal/screen_writer.h"

#include <algorithm>
#include <cstdlib>

namespace tavro::platform::terminal {

namespace {

constexpr int kAreaRows = TextScreen::kRows;
constexpr int kAreaColumns = TextScreen::kColumns;

// More row moves than this in one frame are cheaper drawn than replayed.
constexpr std::size_t kMostMovesReplayed = 3;

double luminance(u32 rgb) {
  return 0.30 * ((rgb >> 16) & 0xff) + 0.59 * ((rgb >> 8) & 0xff) + 0.11 * (rgb & 0xff);
}

// Words of `text` in lines of at most `width` characters.
std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (static_cast<int>(line.size()) > width) {
      lines.push_back(line.substr(0, static_cast<std::size_t>(width)));
      line.erase(0, static_cast<std::size_t>(width));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

ScreenWriter::ScreenWriter(TermCaps caps, Options options, const CellGlyphs& glyphs)
    : caps_(std::move(caps)), options_(options) {
  for (int code = 0; code < 256; ++code) {
    auto c = static_cast<u8>(code);
    text_[c] = cell_text(glyphs, c, options_.utf8);
    wide_text_[c] = wide_cell_text(glyphs, c, options_.utf8);
    reversed_[c] = cell_glyph(glyphs, c).reversed;
  }
  border_ = ega_colour(0);
  border_shown_ = border_;
}

void ScreenWriter::resize(int rows, int columns) {
  rows_ = std::max(rows, 1);
  columns_ = std::max(columns, 1);
  top_ = std::max(0, (rows_ - kAreaRows) / 2);
  width_ = options_.cells == 2 && columns_ >= kWideColumns ? 2 : 1;
  left_ = std::max(0, (columns_ - kAreaColumns * width_) / 2);
  border_ok_.assign(static_cast<std::size_t>(rows_), 0);
  invalidate();
}

void ScreenWriter::set_cells(int cells) {
  options_.cells = cells;
  if (rows_ > 0) resize(rows_, columns_);
}

void ScreenWriter::invalidate() {
  full_ = true;
  picture_shown_.reset();
  message_shown_ = false;
  cursor_shown_.reset();  // whatever the terminal did meanwhile: said again at the next frame
  cursor_style_ = -1;
  pen_.reset();
  forget_cursor();
}

void ScreenWriter::set_border(u8 ega) {
  TermColour colour = ega_colour(ega);
  if (colour == border_) return;
  border_ = colour;
  std::fill(border_ok_.begin(), border_ok_.end(), 0);
}

void ScreenWriter::frame(const TextScreen& screen, const std::vector<RowMove>& moves,
                         std::string& out) {
  if (rows_ == 0) resize(24, 80);
  if (picture_mode_) {
    picture_mode_ = false;
    invalidate();
  }
  if (!fits()) {
    if (!message_shown_) draw_message(out);
    return;
  }
  choose_border(screen);
  if (full_) {
    begin_full(out);
  } else if (moves.size() <= kMostMovesReplayed) {
    for (const RowMove& m : moves) replay(m, out);
  }
  for (int y = 0; y < top_; ++y) {
    if (!border_ok_[static_cast<std::size_t>(y)]) draw_border_span(y, 0, columns_, out);
  }
  for (int r = 0; r < kAreaRows; ++r) draw_row(screen, r, out);
  for (int y = top_ + kAreaRows; y < rows_; ++y) {
    if (!border_ok_[static_cast<std::size_t>(y)]) draw_border_span(y, 0, columns_, out);
  }
  std::fill(border_ok_.begin(), border_ok_.end(), 1);
  place_cursor(screen.cursor(), out);
}

void ScreenWriter::begin_full(std::string& out) {
  out += caps_.sgr0;
  pen_.reset();
  // Where erasing fills with the background, one clear in the border
  // colour draws the whole border.
  if (caps_.bce) set_pen(border_pen(), out);
  out += caps_.clear;
  cursor_y_ = cursor_x_ = 0;
  for (Shown& s : shown_) s.valid = false;
  std::fill(border_ok_.begin(), border_ok_.end(), caps_.bce ? 1 : 0);
  full_ = false;
}

void ScreenWriter::draw_message(std::string& out) {
  out += caps_.sgr0;
  pen_.reset();
  out += caps_.clear;
  if (cursor_shown_ != false) {
    out += caps_.civis;
    cursor_shown_ = false;
  }
  std::string text = "The terminal is " + std::to_string(columns_) + " x " + std::to_string(rows_) +
                     ". TAVRO needs at least " + std::to_string(kAreaColumns) + " x " +
                     std::to_string(kAreaRows) + ": please make it larger.";
  std::vector<std::string> lines = wrap(text, columns_);
  int first = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
  for (int i = 0; i < static_cast<int>(lines.size()) && first + i < rows_; ++i) {
    std::string line = lines[static_cast<std::size_t>(i)];
    int y = first + i;
    int x = std::max(0, (columns_ - static_cast<int>(line.size())) / 2);
    if (y == rows_ - 1 && x + static_cast<int>(line.size()) >= columns_ && caps_.am &&
        !caps_.xenl) {
      line.pop_back();
    }
    out += caps_.cup(y, x);
    out += line;
  }
  forget_cursor();
  message_shown_ = true;
  full_ = true;  // when the terminal grows, everything is drawn again
  std::fill(border_ok_.begin(), border_ok_.end(), 0);
}

void ScreenWriter::replay(const RowMove& move, std::string& out) {
  if (!caps_.csr || caps_.ind.empty() || caps_.ri.empty()) return;
  int from = move.from_row - 1;
  int to = move.to_row - 1;
  int count = std::min({move.count, kAreaRows - from, kAreaRows - to});
  int distance = std::abs(from - to);
  if (from < 0 || to < 0 || count < 2 || distance == 0) return;
  int first = std::min(from, to);
  int last = std::max(from, to) + count - 1;
  int region_top = top_ + first;
  int region_bottom = top_ + last;

  // Where erasing fills with the background, the lines scrolled in come
  // in the border colour, which is what most of them shows.
  if (caps_.bce) set_pen(border_pen(), out);
  out += caps_.csr(region_top, region_bottom);
  if (from > to) {
    out += caps_.cup(region_bottom, 0);
    for (int i = 0; i < distance; ++i) out += caps_.ind;
  } else {
    out += caps_.cup(region_top, 0);
    for (int i = 0; i < distance; ++i) out += caps_.ri;
  }
  out += caps_.csr(0, rows_ - 1);
  forget_cursor();

  // The copy of the terminal moves the same way; the lines scrolled in are
  // blank, border and all (in the border colour where bce).
  auto row_cells = [&](int r) { return shown_.begin() + r * kAreaColumns; };
  std::vector<Shown> moved(row_cells(from), row_cells(from + count));
  std::vector<char> moved_border(border_ok_.begin() + top_ + from,
                                 border_ok_.begin() + top_ + from + count);
  for (int r = first; r <= last; ++r) {
    std::fill(row_cells(r), row_cells(r + 1), Shown{});
    border_ok_[static_cast<std::size_t>(top_ + r)] = caps_.bce ? 1 : 0;
  }
  std::copy(moved.begin(), moved.end(), row_cells(to));
  std::copy(moved_border.begin(), moved_border.end(), border_ok_.begin() + top_ + to);
}

void ScreenWriter::draw_border_span(int y, int x0, int x1, std::string& out) {
  draw_span(y, x0, x1, border_shown_, out);
}

void ScreenWriter::draw_span(int y, int x0, int x1, const TermColour& colour, std::string& out) {
  if (x1 <= x0) return;
  move_to(y, x0, out);
  // Only the background shows in a blank; keeping the foreground saves
  // an SGR parameter.
  set_pen(Pen{pen_ ? pen_->fg : colour, colour}, out);
  if (x1 == columns_ && caps_.bce && !caps_.el.empty()) {
    out += caps_.el;  // fills in the border colour; the cursor stays
    return;
  }
  int n = x1 - x0;
  // The terminal's last cell, where writing would scroll it.
  if (y == rows_ - 1 && x1 == columns_ && caps_.am && !caps_.xenl) --n;
  if (n <= 0) return;
  out.append(static_cast<std::size_t>(n), ' ');
  moved_past(x0 + n - 1);
}

void ScreenWriter::draw_row(const TextScreen& screen, int r, std::string& out) {
  int y = top_ + r;
  bool border_ok = border_ok_[static_cast<std::size_t>(y)] != 0;
  if (!border_ok) draw_border_span(y, 0, left_, out);
  for (int c = 0; c < kAreaColumns; ++c) {
    const Cell& cell = screen.cell(r + 1, c + 1);
    Shown& shown = shown_[static_cast<std::size_t>(r * kAreaColumns + c)];
    if (shown.valid && shown.cell == cell) continue;
    int x = left_ + c * width_;
    shown = Shown{cell, true};
    if (y == rows_ - 1 && x + width_ >= columns_ && caps_.am && !caps_.xenl) continue;
    Pen pen = pen_for(cell);
    // Rewriting a few unchanged cells in the same colours may be shorter
    // than a cursor movement over them.
    // The cursor must stand at the start of a cell: a write in the second
    // column of a full-width character would spoil it.
    if (cursor_y_ == y && cursor_x_ >= left_ && cursor_x_ < x &&
        (cursor_x_ - left_) % width_ == 0 && pen_ && same_pen(*pen_, pen)) {
      std::string gap;
      bool usable = true;
      for (int g = (cursor_x_ - left_) / width_; g < c && usable; ++g) {
        const Shown& s = shown_[static_cast<std::size_t>(r * kAreaColumns + g)];
        usable = s.valid && same_pen(pen_for(s.cell), pen);
        gap += text(s.cell.ch);
      }
      if (usable && gap.size() <= move_sequence(y, x).size()) {
        out += gap;
        cursor_x_ = x;
      }
    }
    move_to(y, x, out);
    set_pen(pen, out);
    out += text(cell.ch);
    moved_past(x + width_ - 1);
  }
  if (!border_ok) draw_border_span(y, left_ + kAreaColumns * width_, columns_, out);
}

namespace {

TermColour rgb_colour(u32 rgb) { return TermColour{rgb, nearest_ansi(rgb), nearest_256(rgb)}; }

}  // namespace

void ScreenWriter::picture(const CharPicture& picture, std::string& out) {
  if (rows_ == 0) resize(24, 80);
  if (!picture_mode_) {
    picture_mode_ = true;
    invalidate();
  }
  if (!fits()) {
    if (!message_shown_) draw_message(out);
    return;
  }
  const CharPicture* was = picture_shown_ ? &*picture_shown_ : nullptr;
  if (full_) {
    out += caps_.sgr0;
    pen_.reset();
    out += caps_.clear;
    cursor_y_ = cursor_x_ = 0;
    full_ = false;
    was = nullptr;
  }
  if (cursor_shown_ != false) {
    out += caps_.civis;
    cursor_shown_ = false;
  }
  auto row_of_line = [&](int y) { return std::clamp(y - top_, 0, kAreaRows - 1); };
  for (int y = 0; y < rows_; ++y) {
    int r = row_of_line(y);
    const auto at = static_cast<std::size_t>(r);
    bool border_changed = !was || was->border[at] != picture.border[at] ||
                          was->background[at] != picture.background[at];
    // With 16 or 8 colours the C64's light blue border and blue background
    // are one colour: the border takes the next nearest.
    TermColour border = distinct_background(options_.depth, rgb_colour(picture.border[at]),
                                            rgb_colour(picture.background[at]));
    bool text_line = y >= top_ && y < top_ + kAreaRows;
    if (!text_line) {
      if (border_changed) draw_span(y, 0, columns_, border, out);
      continue;
    }
    if (border_changed) draw_span(y, 0, left_, border, out);
    for (int c = 0; c < kAreaColumns; ++c) {
      const PictureCell& cell = picture.cell(r, c);
      if (was && was->cell(r, c) == cell) continue;
      int x = left_ + c * width_;
      if (y == rows_ - 1 && x + width_ >= columns_ && caps_.am && !caps_.xenl) continue;
      move_to(y, x, out);
      set_pen(Pen{rgb_colour(cell.foreground), rgb_colour(cell.background)}, out);
      out += utf8_encode(printable(cell.ch, options_.utf8));
      if (width_ == 2) out += ' ';
      moved_past(x + width_ - 1);
    }
    if (border_changed) draw_span(y, left_ + kAreaColumns * width_, columns_, border, out);
  }
  picture_shown_ = picture;
}

void ScreenWriter::place_cursor(const Cursor& cursor, std::string& out) {
  if (!cursor.visible) {
    if (cursor_shown_ != false) {
      out += caps_.civis;
      cursor_shown_ = false;
    }
    return;
  }
  move_to(top_ + cursor.row - 1, left_ + (cursor.column - 1) * width_, out);
  // The PC's cursor runs between two scan lines; a tall one is a block.
  int style = cursor.last_line - cursor.first_line >= 3 ? 2 : 4;  // steady block, steady underline
  if (caps_.cursor_style && style != cursor_style_) {
    out += caps_.cursor_style(style);
    cursor_style_ = style;
  }
  if (cursor_shown_ != true) {
    out += caps_.cnorm;
    cursor_shown_ = true;
  }
}

ScreenWriter::Pen ScreenWriter::pen_for(const Cell& cell) const {
  Pen pen{pc_colour(cell.foreground()), pc_colour(cell.background())};
  if (reversed_[cell.ch]) std::swap(pen.fg, pen.bg);
  return pen;
}

// The border as it can be told from the screen's background: the one most
// cells show.
void ScreenWriter::choose_border(const TextScreen& screen) {
  std::array<int, 16> count{};
  for (int r = 1; r <= kAreaRows; ++r)
    for (int c = 1; c <= kAreaColumns; ++c) {
      const Cell& cell = screen.cell(r, c);
      ++count[static_cast<std::size_t>(reversed_[cell.ch] ? cell.foreground() : cell.background())];
    }
  int background = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
  TermColour shown = distinct_background(options_.depth, border_, pc_colour(background));
  if (shown == border_shown_) return;
  border_shown_ = shown;
  std::fill(border_ok_.begin(), border_ok_.end(), 0);
}

ScreenWriter::Pen ScreenWriter::border_pen() const {
  // Only the background shows in a blank; keeping the foreground saves
  // an SGR parameter.
  return Pen{pen_ ? pen_->fg : border_shown_, border_shown_};
}

bool ScreenWriter::same_fg(const TermColour& a, const TermColour& b) const {
  switch (options_.depth) {
    case ColourDepth::direct: return a.rgb == b.rgb;
    case ColourDepth::ansi256: return a.cube == b.cube;
    case ColourDepth::ansi16: return a.ansi == b.ansi;
    case ColourDepth::ansi8: return a.ansi == b.ansi;  // bold tells 8 to 15 from 0 to 7
    case ColourDepth::mono: return true;
  }
  return false;
}

bool ScreenWriter::same_bg(const TermColour& a, const TermColour& b) const {
  switch (options_.depth) {
    case ColourDepth::direct: return a.rgb == b.rgb;
    case ColourDepth::ansi256: return a.cube == b.cube;
    case ColourDepth::ansi16: return a.ansi == b.ansi;
    case ColourDepth::ansi8: return (a.ansi & 7) == (b.ansi & 7);
    case ColourDepth::mono: return true;
  }
  return false;
}

bool ScreenWriter::same_pen(const Pen& a, const Pen& b) const {
  if (options_.depth == ColourDepth::mono) {
    return (luminance(a.bg.rgb) > luminance(a.fg.rgb)) ==
           (luminance(b.bg.rgb) > luminance(b.fg.rgb));
  }
  return same_fg(a.fg, b.fg) && same_bg(a.bg, b.bg);
}

void ScreenWriter::set_pen(const Pen& pen, std::string& out) {
  if (pen_ && same_pen(*pen_, pen)) return;
  std::string params;
  auto add = [&](const std::string& p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  ColourDepth depth = options_.depth;
  if (depth == ColourDepth::mono) {
    add(luminance(pen.bg.rgb) > luminance(pen.fg.rgb) ? "7" : "27");
  } else {
    if (depth == ColourDepth::ansi8) {
      bool bold = pen.fg.ansi >= 8;
      if (!pen_ || bold != (pen_->fg.ansi >= 8)) add(bold ? "1" : "22");
    }
    if (!pen_ || !same_fg(pen_->fg, pen.fg)) add(sgr_foreground(depth, pen.fg));
    if (!pen_ || !same_bg(pen_->bg, pen.bg)) add(sgr_background(depth, pen.bg));
  }
  pen_ = pen;
  if (!params.empty()) out += "\x1b[" + params + "m";
}

std::string ScreenWriter::move_sequence(int y, int x) const {
  std::string best = caps_.cup(y, x);
  auto consider = [&](std::string s) {
    if (s.size() < best.size()) best = std::move(s);
  };
  if (cursor_y_ < 0 || cursor_x_ < 0) return best;
  if (cursor_y_ == y) {
    if (cursor_x_ == x) return {};
    if (x == 0) consider("\r");
    if (x > cursor_x_ && caps_.cuf) consider(caps_.cuf(x - cursor_x_));
    if (x < cursor_x_ && !caps_.cub1.empty() && cursor_x_ - x <= 4) {
      std::string back;
      for (int i = x; i < cursor_x_; ++i) back += caps_.cub1;
      consider(back);
    }
    if (caps_.hpa) consider(caps_.hpa(x));
  } else if (y == cursor_y_ + 1) {
    if (x == 0) consider("\r\n");
    if (x == cursor_x_ && options_.bare_linefeed) consider("\n");
  }
  return best;
}

void ScreenWriter::move_to(int y, int x, std::string& out) {
  out += move_sequence(y, x);
  cursor_y_ = y;
  cursor_x_ = x;
}

void ScreenWriter::moved_past(int x) {
  if (x + 1 >= columns_) forget_cursor();  // at the margin, where wrapping waits
  else cursor_x_ = x + 1;
}

}  // namespace tavro::platform::terminal
