#include "editor/screen_drawing.h"

#include <cstdlib>

#include "text/first_word.h"

namespace tavro::editor {

using platform::TextScreen;

namespace {

constexpr int kEditRows = 23;
constexpr int kBarRow = 24;
constexpr int kStatusRow = 25;

}  // namespace

int row_colour(const State& state, const display::COLOURSETTYPE& COLOUR, int n, bool full_redraw) {
  bool error = (state.flags(n) & kErrorBit) != 0;
  // The full redraw asks whether the trimmed line sorts after a single blank.
  if (error && full_redraw && text::trim_blanks(state.line(n)) <= std::string_view(" "))
    error = false;
  if (error) return COLOUR.BAD;
  if (state.MARKS[STARTMARK] <= n && n <= state.MARKS[ENDMARK]) return COLOUR.HIGHLIGHT;
  return COLOUR.TEXT;
}

std::string fit_to_row(const std::string& line) {
  std::string text = line.substr(0, TextScreen::kColumns);
  text.resize(TextScreen::kColumns, ' ');
  return text;
}

namespace {

void draw_row(const State& state, const display::COLOURSETTYPE& COLOUR, TextScreen& screen, int i,
              bool full_redraw) {
  int n = state.Y + i;
  screen.locate(i + 1, 1);
  screen.show_cursor(false);
  screen.color(row_colour(state, COLOUR, n, full_redraw), COLOUR.BACK);
  screen.print(fit_to_row(state.line(n)));
}

}  // namespace

void DRAWEDITSCREEN(const State& state, const display::COLOURSETTYPE& COLOUR, TextScreen& screen) {
  for (int i = 0; i < kEditRows; ++i) draw_row(state, COLOUR, screen, i, true);
  DRAWEDITBAR(state, COLOUR, screen);
  DRAWEDITCONDIMENTS(state, COLOUR, screen);
}

void DRAWEDITLINE(const State& state, const display::COLOURSETTYPE& COLOUR, TextScreen& screen,
                  i16 row) {
  if (row < 0 || row >= kEditRows) return;
  draw_row(state, COLOUR, screen, row, false);
}

void SCROLLSCREENUP(TextScreen& screen) { screen.copy_rows(2, 1, kEditRows - 1); }
void SCROLLSCREENDOWN(TextScreen& screen) { screen.copy_rows(1, 2, kEditRows - 1); }

void DRAWEDITBAR(const State& state, const display::COLOURSETTYPE& COLOUR, TextScreen& screen) {
  constexpr std::size_t kCells = 2 * TextScreen::kColumns;
  std::string_view text = state.BARMESS;
  screen.color(COLOUR.BAR, COLOUR.BACK);
  screen.locate(kBarRow, 1);
  if (text.size() <= kCells) {
    screen.print(text);
    // The rest of the row the text ends on is blanked: a shorter text
    // leaves nothing of the one before (nor of the assembly screen).
    std::size_t end = text.size() <= TextScreen::kColumns ? TextScreen::kColumns : kCells;
    return screen.print(std::string(end - text.size(), ' '));
  }
  // Too long for rows 24 and 25: the end, where the typing happens, with
  // one cell left for the cursor.
  screen.print(text.substr(text.size() - (kCells - 1)));
  screen.print(" ");
}

std::string number_field(int value, int width) {
  std::string text = std::to_string(std::abs(value));  // the sign position is dropped
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

std::string status_text(const State& state) {
  std::string text = "x:" + number_field(state.X - 1, 3) +
                     "line:" + number_field(state.Y + state.SL - 1, 4);
  text += " bot:ffff insert:";
  text += state.INSERTFLAG != 0 ? "char " : "     ";
  text += state.INSERTLINEFLAG != 0 ? "line" : "    ";
  return text;
}

void DRAWEDITCONDIMENTS(const State& state, const display::COLOURSETTYPE& COLOUR,
                        TextScreen& screen) {
  screen.color(COLOUR.COND, COLOUR.BACK);
  screen.locate(kStatusRow, 1);
  screen.print(status_text(state));
}

}  // namespace tavro::editor
