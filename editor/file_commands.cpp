#include "editor/file_commands.h"

#include "assembler/line_assembler.h"
#include "assembler/pass.h"
#include "editor/buffer.h"
#include "editor/line_check.h"
#include "editor/screen_drawing.h"
#include "text/source_file.h"

namespace tavro::editor {

namespace {

void show_on_bar(State& state, const display::COLOURSETTYPE& COLOUR, Services& io,
                 const std::string& text) {
  state.BARMESS = bar_text(text);
  DRAWEDITBAR(state, COLOUR, io.screen);
}

// The cursor stands behind the last character of the bar text.
void cursor_behind_bar(const State& state, Services& io) {
  std::size_t shown = std::min<std::size_t>(state.BARMESS.size(), 79);
  int cell = static_cast<int>(shown);  // 0-based cell of rows 24 and 25
  io.screen.set_cursor(24 + cell / 40, cell % 40 + 1);
}

}  // namespace

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         (c >= '!' && c <= ')') || std::string_view(".:\\/-_~+,").find(c) != std::string_view::npos;
}

std::string refused_key_text(const std::string& key) {
  if (key.size() == 1 && key[0] > ' ' && key[0] < 127)
    return "\"" + key + "\" cannot be part of a name";
  if (key == " ") return "a blank cannot be part of a name";
  return "that key cannot be part of a name";
}

std::string host_path(const std::string& name, std::string& problem, const std::string& home) {
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    problem = "no drive letters: name a path";
    return {};
  }
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path == "~" || path.rfind("~/", 0) == 0) {
    if (home.empty()) {
      problem = "no home folder for ~";
      return {};
    }
    path = home + path.substr(1);
  }
  return path;
}

std::optional<std::string> read_name(State& state, const display::COLOURSETTYPE& COLOUR,
                                     Services& io, const std::string& prompt) {
  const std::string bare = prompt.substr(0, prompt.size() - 1);
  state.BARMESS = std::string(40, ' ');
  DRAWEDITBAR(state, COLOUR, io.screen);
  state.BARMESS = prompt;
  DRAWEDITBAR(state, COLOUR, io.screen);
  cursor_behind_bar(state, io);
  io.screen.show_cursor(true);
  bool refusal_shown = false;
  // The status line says why a key did nothing, until the next key; it
  // is drawn again when the name is done.
  auto end_refusal = [&] {
    if (refusal_shown) {
      DRAWEDITCONDIMENTS(state, COLOUR, io.screen);
      DRAWEDITBAR(state, COLOUR, io.screen);  // a long name runs on over row 25
    }
    refusal_shown = false;
  };
  for (;;) {
    std::string key = io.keyboard.wait();
    char c = key.size() == 1 ? key[0] : '\0';
    end_refusal();
    if (key.size() == 1 && is_name_character(c)) {
      state.BARMESS += c;
    } else if (c == 8) {
      state.BARMESS.pop_back();
      if (state.BARMESS == bare) state.BARMESS = prompt;
      // Blank the cell of the removed character so it does not linger.
      io.screen.color(COLOUR.BAR, COLOUR.BACK);
      std::size_t cell = std::min<std::size_t>(state.BARMESS.size(), 79);
      io.screen.locate(24 + static_cast<int>(cell) / 40, static_cast<int>(cell) % 40 + 1);
      io.screen.print(" ");
    } else if (c == 13) {
      if (state.BARMESS.size() > prompt.size()) return state.BARMESS.substr(prompt.size());
      return std::nullopt;
    } else {
      // Over the status line, or over the end of a name that long, until
      // the next key draws the bar again.
      DRAWEDITBAR(state, COLOUR, io.screen);
      io.screen.color(COLOUR.COND, COLOUR.BACK);
      io.screen.locate(25, 1);
      io.screen.print(bar_text(refused_key_text(key)));
      refusal_shown = true;
      cursor_behind_bar(state, io);
      continue;
    }
    DRAWEDITBAR(state, COLOUR, io.screen);
    cursor_behind_bar(state, io);
  }
}

void mark_bad_lines(State& state, assembler::State& assembler, int count) {
  // Line 0 is never assembled. The check runs in order, as the passes do,
  // so an origin line moves PC for the lines after it.
  for (int n = 1; n < count && n <= kLastIndex; ++n) {
    auto at = static_cast<std::size_t>(n);
    std::string_view code = assembler::strip_comment(state.TEXT[at]);
    if (assembler::check_line(assembler, code) != assembler::kAccepted) state.FLAGS[at] = kErrorBit;
  }
}

void EDITLOAD(State& state, assembler::State& assembler, const display::COLOURSETTYPE& COLOUR,
              Services& io) {
  auto name = read_name(state, COLOUR, io, "Load: ");
  if (!name) return;
  std::string problem;
  std::string path = host_path(*name, problem, io.home);
  if (path.empty()) return show_on_bar(state, COLOUR, io, problem);
  // Read into a new buffer first: a file that cannot be used leaves the
  // text as it was.
  auto read = io.files.read(path);
  if (!read.bytes)
    return show_on_bar(state, COLOUR, io, "cannot load " + *name + ": " + read.error);
  std::vector<std::string> lines = text::read_source_lines(*read.bytes);
  if (lines.size() > static_cast<std::size_t>(kMaxFileLines))
    return show_on_bar(state, COLOUR, io,
                       "too long: over " + std::to_string(kMaxFileLines) + " lines");

  CLEAREDITOR(state);
  for (std::size_t n = 0; n < lines.size(); ++n) state.TEXT[n] = std::move(lines[n]);
  state.LINECOUNT = static_cast<i16>(kEmptyLineCount + lines.size());
  state.Y = 1;
  state.X = 1;
  state.SL = 0;
  mark_bad_lines(state, assembler, static_cast<int>(lines.size()));
  // !source and !BINARY find their files beside the file loaded.
  assembler.files = &io.files;
  assembler.source_name = path;
  auto slash = path.rfind('/');
  assembler.include_dir = slash == std::string::npos ? std::string()
                                                     : path.substr(0, slash == 0 ? 1 : slash);
  state.changed = false;
  state.file_lines = static_cast<int>(lines.size());
  std::string_view end = text::line_end_of(*read.bytes);
  state.line_end = end.empty() ? "\r\n" : std::string(end);
  DRAWEDITSCREEN(state, COLOUR, io.screen);
}

int lines_to_save(const State& state) {
  // Unchanged since it was read or written, the text goes back as the
  // file had it, blank lines at its end included.
  if (!state.changed && state.file_lines >= 0) return state.file_lines;
  int last = state.LINECOUNT;
  while (last > 0 && state.line(last).find_first_not_of(' ') == std::string::npos) --last;
  return last + 1;
}

void EDITSAVE(State& state, const display::COLOURSETTYPE& COLOUR, Services& io) {
  auto name = read_name(state, COLOUR, io, "save: ");
  if (!name) return;
  std::string problem;
  std::string path = host_path(*name, problem, io.home);
  if (path.empty()) return show_on_bar(state, COLOUR, io, problem);
  int count = lines_to_save(state);
  std::vector<std::string> lines(state.TEXT.begin(), state.TEXT.begin() + count);
  // Written beside the old file and renamed over it: a failed save leaves
  // an existing file of that name intact.
  std::string why = io.files.replace(path, text::write_source_lines(lines, state.line_end));
  if (!why.empty()) return show_on_bar(state, COLOUR, io, "cannot save " + *name + ": " + why);
  state.changed = false;
  state.file_lines = count;
}

}  // namespace tavro::editor
