#include "editor/key_loop.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "assembler/opcode_table.h"
#include "display/font.h"
#include "editor/buffer.h"
#include "editor/file_commands.h"
#include "editor/line_check.h"
#include "editor/marks.h"
#include "editor/screen_drawing.h"

namespace tavro::editor {

namespace {

namespace scan = platform::scan;

constexpr Editor::Key ext(char scan_code) { return {true, scan_code}; }
constexpr Editor::Key plain(char c) { return {false, c}; }

constexpr i16 kLastRow = 22;
constexpr i16 kDownMargin = 18;
constexpr i16 kUpMargin = 4;
constexpr i16 kTypingMargin = 20;
constexpr i16 kMnemonicColumn = 10;
constexpr std::size_t kRowWidth = 40;

}  // namespace

bool in_typing_set(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
      (c >= '!' && c <= ')'))
    return true;
  // ACME's blocks, index brackets, cheap locals, operators and escapes,
  // and "~" before a parameter passed by reference ("_" is the command key).
  return std::string_view(",<>= *;:-+/.{}[]@^|\\~").find(c) != std::string_view::npos;
}

i16 Editor::bottom() const { return static_cast<i16>(std::max(state.LINECOUNT - 22, 1)); }
void Editor::leave_line() { PARSELINE(state, assembler, display.COLOUR, io.screen, state.SL); }
void Editor::status() { DRAWEDITCONDIMENTS(state, display.COLOUR, io.screen); }
void Editor::row(i16 r) { DRAWEDITLINE(state, display.COLOUR, io.screen, r); }
void Editor::screen() { DRAWEDITSCREEN(state, display.COLOUR, io.screen); }
void Editor::bar() { DRAWEDITBAR(state, display.COLOUR, io.screen); }

void Editor::place_cursor() {
  io.screen.set_cursor(state.SL + 1, state.X);
  io.screen.show_cursor(true);
  io.screen.cursor_shape(1, 7);
}

std::string Editor::prepare() {
  auto setup = assembler::SETUPMACHINE(assembler.machine, io.files, io.data_dirs);
  if (!setup.found) return setup.message;
  CLEAREDITOR(state);
  io.screen.color(display.COLOUR.TEXT, display.COLOUR.BACK);
  io.screen.show_cursor(false);
  display::SETFONT(io.screen, io.video, io.files, io.data_dirs);
  io.screen.cls();
  state.BARMESS = setup.truncated          ? bar_text(kOpcodeFileCut)
                  : !io.start_note.empty() ? bar_text(io.start_note)
                                           : std::string(kTitle).substr(0, 40);
  state.X = 1;
  state.Y = 1;
  state.SL = 0;
  display.COLOURSET = 0;
  display::SETCOLOURS(display, io.video, io.screen, [this] { screen(); });
  return {};
}

std::string Editor::EDIT() {
  if (std::string problem = prepare(); !problem.empty()) return problem;
  for (;;) {
    place_cursor();
    if (handle_key(io.keyboard.wait()) == Outcome::quit) return {};
  }
}

// The key tables. Each row: its keys (at most two), what they do, and
// how README.md names the keys and tells what they do; a test holds the
// README's tables to these.
const Editor::KeyCommand Editor::kKeys[] = {
    {{ext(scan::kInsert)},
     &Editor::done<&Editor::toggle_insert>,
     "Insert",
     "character insert on or off (the status line shows `char`)"},
    {{ext(scan::kUp)},
     &Editor::done<&Editor::move_up>,
     "Up",
     "up a line; the view scrolls above row 4"},
    {{ext(scan::kDown)},
     &Editor::done<&Editor::move_down>,
     "Down",
     "down a line; the view scrolls below row 18"},
    {{ext(scan::kLeft)},
     &Editor::done<&Editor::move_left>,
     "Left",
     "left; from column 1 onto the end of the line above"},
    {{ext(scan::kRight)},
     &Editor::done<&Editor::move_right>,
     "Right",
     "right; from column 40 onto the start of the line below"},
    {{ext(scan::kF1)}, &Editor::done<&Editor::page_up>, "F1", "page up by 20 lines"},
    {{ext(scan::kF7)}, &Editor::done<&Editor::page_down>, "F7", "page down by 20 lines"},
    {{ext(scan::kF2), ext(scan::kShiftF1)},
     &Editor::done<&Editor::go_to_top>,
     "F2, Shift+F1",
     "top of the text"},
    {{ext(scan::kF8), ext(scan::kShiftF7)},
     &Editor::done<&Editor::go_to_bottom>,
     "F8, Shift+F7",
     "bottom of the text"},
    {{plain('\r')},
     &Editor::done<&Editor::new_line>,
     "Enter",
     "a new line after the current one, cursor in column 10 (a full buffer of 9000 lines says "
     "\"buffer full\" "
     "and the cursor stays)"},
    {{plain('\b')},
     &Editor::done<&Editor::backspace>,
     "Backspace",
     "delete left of the cursor (with Shift: character insert on or off)"},
    {{plain(27)}, &Editor::done<&Editor::escape>, "Escape", "a reminder that the C64 has none"},
    {{plain(3)}, &Editor::quit, "Ctrl+C", "quit, as `` ` `` `1` does"},
    {{plain('`'), plain('_')},
     &Editor::command,
     "`` ` ``, `_`",
     "a command: the key that follows says which"},
};

const Editor::KeyCommand Editor::kCommands[] = {
    {{plain('1')},
     &Editor::quit,
     "`1`",
     "quit (nothing is saved; when the text changed since the last load or save it asks \"quit "
     "without saving "
     "(y/n)?\" first, and only `y` quits)"},
    {{plain('2')},
     &Editor::done<&Editor::separator_line>,
     "`2`",
     "separator line: above the current line, or in place of a blank one"},
    {{plain('3')}, &Editor::done<&Editor::assemble>, "`3`", "assemble"},
    {{plain('s')},
     &Editor::done<&Editor::save>,
     "`s`",
     "save (line 0 up to the last line that is not blank)"},
    {{plain('l')}, &Editor::done<&Editor::load>, "`l`", "load"},
    {{plain('c')}, &Editor::done<&Editor::cold_start>, "`c`", "cold start"},
    {{plain('o')}, &Editor::done<&Editor::next_colours>, "`o`", "next colour set"},
    {{plain('m')},
     &Editor::done<&Editor::set_mark>,
     "`m`",
     "set a mark (`0`-`9`, `s` and `e` for the block)"},
    {{plain('g')}, &Editor::done<&Editor::go_to_mark>, "`g`", "go to a mark"},
    {{plain('\r')},
     &Editor::done<&Editor::split_at_cursor>,
     "Enter",
     "split the line at the cursor"},
    {{plain('\b')},
     &Editor::done<&Editor::delete_line>,
     "Backspace",
     "delete the line (with Shift: the line indicator on or off)"},
};

std::vector<KeyHelp> Editor::key_help(bool commands) {
  std::vector<KeyHelp> rows;
  std::span<const KeyCommand> table = commands ? std::span<const KeyCommand>(kCommands) : kKeys;
  for (const KeyCommand& row : table) rows.push_back({row.names, row.help});
  return rows;
}

const Editor::KeyCommand* Editor::find_key(std::span<const KeyCommand> table,
                                           const std::string& key) {
  for (const KeyCommand& row : table)
    for (const Key& k : row.keys)
      if (k.code != 0 && key.size() == (k.extended ? 2u : 1u) && key.back() == k.code &&
          (!k.extended || key[0] == '\0'))
        return &row;
  return nullptr;
}

// Typed characters, by far the most keys, skip the table: none of its
// keys is in the typing set.
Editor::Outcome Editor::handle_key(const std::string& key) {
  if (key.size() == 1 && in_typing_set(key[0])) {
    type(key[0]);
    return Outcome::go_on;
  }
  if (const KeyCommand* row = find_key(kKeys, key)) return (this->*row->run)();
  return Outcome::go_on;
}

bool Editor::table_takes_typing() {
  for (const KeyCommand& row : kKeys)
    for (const Key& k : row.keys)
      if (!k.extended && k.code != 0 && in_typing_set(k.code)) return true;
  return false;
}

// The command key waits for the key that says which command.
Editor::Outcome Editor::command() {
  std::string key = io.keyboard.wait();
  if (const KeyCommand* row = find_key(kCommands, key)) return (this->*row->run)();
  // An unknown command key is echoed where the cursor is; the buffer
  // does not change and the next redraw of the row removes it.
  io.screen.locate(state.SL + 1, state.X);
  io.screen.print(key);
  io.screen.newline();
  return Outcome::go_on;
}

void Editor::toggle_insert() {
  TOGGLE(state.INSERTFLAG);
  status();
}

void Editor::escape() {
  state.BARMESS = kEscapeMessage;
  screen();
}

void Editor::go_to_top() {
  leave_line();
  state.Y = 1;
  state.SL = 0;
  screen();
}

void Editor::go_to_bottom() {
  leave_line();
  state.Y = bottom();
  state.SL = kLastRow;
  keep_in_text();
  screen();
}

// On the first page the cursor goes to the top row instead.
void Editor::page_up() {
  leave_line();
  if (state.Y == 1) {
    state.SL = 0;
    return status();
  }
  state.Y = static_cast<i16>(std::max(state.Y - 20, 1));
  screen();
}

// On the last page the cursor goes to the bottom row (or the last line).
void Editor::page_down() {
  leave_line();
  if (state.Y == bottom()) {
    state.SL = kLastRow;
    keep_in_text();
    return status();
  }
  state.Y = static_cast<i16>(std::max(std::min(state.Y + 20, static_cast<int>(bottom())), 1));
  keep_in_text();
  screen();
}

// A text shorter than the edit area ends above row 22: the cursor stays
// on the text's lines.
void Editor::keep_in_text() {
  if (current() > state.LINECOUNT)
    state.SL = static_cast<i16>(std::max(state.LINECOUNT - state.Y, 0));
}

// The cursor goes one line down (+1) or up (-1). Past the margin row the
// view scrolls by one under the cursor, which keeps its row (the margin,
// or a row beyond it that paging left it on); at the view's first or
// last position, or in a view beyond the last that a mark left, the view
// stays and the cursor moves a row, never above row 0. Returns whether
// the view scrolled.
bool Editor::step_cursor(i16 direction, i16 margin) {
  state.SL += direction;
  bool past_margin = direction > 0 ? state.SL > margin : state.SL < margin;
  if (!past_margin) return false;
  bool view_can_move = direction > 0 ? state.Y < bottom() : state.Y > 1;
  if (!view_can_move) {
    if (state.SL < 0) state.SL = 0;
    return false;
  }
  state.Y += direction;
  state.SL -= direction;
  return true;
}

// Leaves the cursor's line for the next or previous one (there is none
// below the last line of the text) and brings the screen up to date.
void Editor::go_to_line(i16 direction, i16 margin, Follow follow) {
  leave_line();
  bool scrolled = !(direction > 0 && on_last_line()) && step_cursor(direction, margin);
  if (scrolled && follow == Follow::rows) {
    if (direction > 0) SCROLLSCREENUP(io.screen);
    else SCROLLSCREENDOWN(io.screen);
    row(direction > 0 ? kLastRow : 0);
  }
  if (follow == Follow::screen || (scrolled && follow == Follow::screen_on_scroll)) return screen();
  status();
}

void Editor::backspace() {
  if (io.keyboard.shift_held()) {
    TOGGLE(state.INSERTFLAG);
    status();
    return;
  }
  state.X -= 1;
  if (state.X >= 1) {
    std::string& line = current_line();
    current_flags() |= kChangedBit;
    if (line.size() >= static_cast<std::size_t>(state.X))
      line.erase(static_cast<std::size_t>(state.X - 1), 1);
    edited();
    row(state.SL);
    status();
    return;
  }
  state.X = 40;
  go_to_line(-1, 0, Follow::rows);
}

void Editor::move_down() { go_to_line(+1, kDownMargin, Follow::rows); }
void Editor::move_up() { go_to_line(-1, kUpMargin, Follow::rows); }

void Editor::move_left() {
  state.X -= 1;
  if (state.X >= 1) return status();
  state.X = 40;
  go_to_line(-1, kUpMargin, Follow::rows);
}

// On the last line of the text there is no line below: the cursor goes to
// column 1 of the same line.
void Editor::move_right() {
  state.X += 1;
  if (state.X <= 40) return status();
  state.X = 1;
  go_to_line(+1, kDownMargin, Follow::rows);
}

void Editor::new_line() {
  // Without room for a line the cursor stays: a cursor below the text
  // would take typing that is never saved.
  if (state.LINECOUNT >= kMaxLineCount) {
    state.BARMESS = bar_text(kBufferFull);
    return bar();
  }
  leave_line();
  state.X = kMnemonicColumn;
  i16 last_top = bottom();
  // The new line goes right after the current one, on the row below.
  INSERTLINE(state, static_cast<i16>(current() + 1));
  edited();
  state.SL += 1;
  if (state.SL > kLastRow) {
    state.SL = kLastRow;
    state.Y += 1;
    SCROLLSCREENUP(io.screen);
    row(kLastRow);
    status();
    return;
  }
  if (state.SL >= kDownMargin && state.Y < last_top) {
    state.SL -= 1;
    state.Y += 1;
  }
  screen();
}

void Editor::type(char c) {
  std::string& line = current_line();
  auto x = static_cast<std::size_t>(state.X);
  if (state.INSERTFLAG == 1) {
    if (line.size() == kRowWidth) return;
    if (line.size() < x) line.resize(x - 1, ' ');
    line.insert(x - 1, 1, c);
  } else {
    if (line.size() < x) line.resize(x, ' ');
    line[x - 1] = c;
  }
  current_flags() |= kChangedBit;
  edited();
  row(state.SL);
  state.X += 1;
  if (state.X <= 40) return status();
  state.X = 1;
  go_to_line(+1, kTypingMargin, Follow::screen_on_scroll);
}

Editor::Outcome Editor::quit() { return quit_confirmed() ? Outcome::quit : Outcome::go_on; }

// On a blank line the separator takes its place; above a line with text
// it comes in as a line of its own, so no code is lost. The cursor keeps
// its row, now on the separator.
void Editor::separator_line() {
  if (current_line().find_first_not_of(' ') == std::string::npos) {
    current_line() = kSeparatorLine;
    edited();
    return row(state.SL);
  }
  if (state.LINECOUNT >= kMaxLineCount) {
    state.BARMESS = bar_text(kBufferFull);
    return bar();
  }
  INSERTLINE(state, current());
  current_line() = kSeparatorLine;
  edited();
  screen();
}

void Editor::assemble() {
  if (io.assemble) io.assemble();
  screen();
}

void Editor::load() { EDITLOAD(state, assembler, display.COLOUR, io); }
void Editor::save() { EDITSAVE(state, display.COLOUR, io); }
void Editor::set_mark() { SETMARK(state, display.COLOUR, io); }
void Editor::go_to_mark() { GOTOMARK(state, display.COLOUR, io); }
void Editor::next_colours() {
  display::SETCOLOURS(display, io.video, io.screen, [this] { screen(); });
}

// With Shift, the command only turns the line indicator on or off.
void Editor::delete_line() {
  if (io.keyboard.shift_held()) {
    TOGGLE(state.INSERTLINEFLAG);
    return status();
  }
  i16 before = state.LINECOUNT;
  DELETELINE(state, current());
  if (state.LINECOUNT != before) edited();
  if (state.Y > bottom()) state.Y = bottom();
  keep_in_text();  // the last line gone, the cursor goes onto the new last one
  screen();
}

void Editor::split_at_cursor() {
  // A full buffer takes no new line, and the moved text must not land on
  // the line that follows: the split does nothing then.
  if (state.LINECOUNT >= kMaxLineCount) {
    state.BARMESS = bar_text(kBufferFull);
    return bar();
  }
  INSERTLINE(state, static_cast<i16>(current() + 1));
  std::string& line = current_line();
  auto keep = static_cast<std::size_t>(state.X - 1);
  std::string moved = std::string(keep, ' ') +
                      (line.size() > keep ? line.substr(keep) : std::string());
  if (line.size() > keep) line.resize(keep);
  auto below = static_cast<std::size_t>(current()) + 1;
  state.TEXT[below] = std::move(moved);
  state.FLAGS[below] = kChangedBit;
  edited();
  go_to_line(+1, kDownMargin,
             Follow::screen);  // the split line's end is below: there is a next line
}

void Editor::cold_start() {
  state.BARMESS = bar_text("cold start (y/n)?");
  bar();
  io.screen.set_cursor(24, 19);
  std::string key = io.keyboard.wait();
  if (key == "y") {
    state.X = 1;
    state.Y = 1;
    state.SL = 4;
    CLEAREDITOR(state);
    state.changed = false;  // nothing left to lose
    state.file_lines = -1;
    state.line_end = "\r\n";  // a new file
    state.BARMESS = bar_text("cold start (y/n)? y");
    screen();
    place_cursor();
  } else {
    state.BARMESS = bar_text("cold start (y/n)? n");
    bar();
  }
}

// An unchanged text quits at once; edits not saved are only dropped on "y".
bool Editor::quit_confirmed() {
  if (!state.changed) return true;
  state.BARMESS = bar_text(kQuitQuestion);
  bar();
  io.screen.set_cursor(24, static_cast<int>(std::string_view(kQuitQuestion).size()) + 2);
  if (io.keyboard.wait() == "y") return true;
  state.BARMESS = bar_text(std::string(kQuitQuestion) + " n");
  bar();
  return false;
}

}  // namespace tavro::editor
