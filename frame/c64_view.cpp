#include "frame/c64_view.h"

#include <cmath>

#include "sim/chargen.h"

namespace tavro::frame {

namespace {

using sim::MatrixKey;

constexpr MatrixKey kReturn{1, 0, false}, kDel{0, 0, false}, kInst{0, 0, true};
constexpr MatrixKey kRight{2, 0, false}, kLeft{2, 0, true}, kDown{7, 0, false}, kUp{7, 0, true};
constexpr MatrixKey kHome{3, 6, false}, kClear{3, 6, true}, kStop{7, 7, false};
constexpr MatrixKey kF1{4, 0, false}, kF3{5, 0, false}, kF5{6, 0, false}, kF7{3, 0, false};
constexpr MatrixKey kPound{0, 6, false}, kUpArrow{6, 6, false}, kLeftArrow{1, 7, false};

struct ExtendedKey {
  char scan;
  MatrixKey key;
};

// The PC's extended keys, by scan code.
constexpr ExtendedKey kExtended[] = {
    {platform::scan::kUp, kUp},
    {platform::scan::kDown, kDown},
    {platform::scan::kLeft, kLeft},
    {platform::scan::kRight, kRight},
    {71 /* Home */, kHome},
    {79 /* End */, kClear},
    {platform::scan::kInsert, kInst},
    {83 /* Delete */, kDel},
    {59 /* F1 */, kF1},
    {60 /* F2 */, {kF1.row, kF1.column, true}},
    {61 /* F3 */, kF3},
    {62 /* F4 */, {kF3.row, kF3.column, true}},
    {63 /* F5 */, kF5},
    {64 /* F6 */, {kF5.row, kF5.column, true}},
    {65 /* F7 */, kF7},
    {66 /* F8 */, {kF7.row, kF7.column, true}},
};

}  // namespace

std::optional<MatrixKey> c64_key_for(const std::string& pc_key) {
  if (pc_key.size() == 2 && pc_key[0] == '\0') {
    for (const ExtendedKey& k : kExtended)
      if (k.scan == pc_key[1]) return k.key;
    return std::nullopt;
  }
  if (pc_key.size() != 1) return std::nullopt;
  switch (static_cast<unsigned char>(pc_key[0])) {
    case 8: return kDel;  // Backspace
    case 13: return kReturn;
    case 27: return kStop;     // Escape: RUN/STOP
    case '\\': return kPound;  // where PETSCII has its pound sign
    case 0xA3: return kPound;  // the pound sign itself (Latin-1)
    case '^': return kUpArrow;
    case '_': return kLeftArrow;
    case '\n': return std::nullopt;
    default: break;
  }
  return sim::matrix_key(pc_key[0]);
}

platform::CharPicture c64_picture(const sim::C64& c64) {
  platform::CharPicture picture;
  const auto codes = c64.vic().screen_codes();
  const auto colours = c64.vic().cell_colours();
  const auto borders = c64.vic().border_by_row();
  const std::size_t set = c64.lower_case() ? 128 : 0;
  for (int r = 0; r < sim::kTextRows; ++r) {
    // The background beside the row's middle, as the border is taken.
    const int line = sim::kFirstPictureLine + sim::kBorderTop + r * 8 + 4;
    const u32 background = sim::kPalette[c64.vic().background_of_line(line) & 15];
    picture.border[static_cast<std::size_t>(r)] =
        sim::kPalette[borders[static_cast<std::size_t>(r)] & 15];
    picture.background[static_cast<std::size_t>(r)] = background;
    for (int c = 0; c < sim::kTextColumns; ++c) {
      const auto i = static_cast<std::size_t>(r * sim::kTextColumns + c);
      platform::PictureCell& cell = picture.cells[i];
      cell.ch = sim::kScreenCodeUnicode[set + (codes[i] & 0x7F)];
      cell.foreground = sim::kPalette[colours[i] & 15];
      cell.background = background;
      if (codes[i] & 0x80) std::swap(cell.foreground, cell.background);
    }
  }
  return picture;
}

double C64Keyboard::tick(bool run) {
  const double now = clock_.seconds();
  if (now < next_frame_) return next_frame_ - now;
  if (run) real_time_.run_to(c64_, now);
  display_.show(c64_);
  next_frame_ = next_frame_ + kFrame > now ? next_frame_ + kFrame : now + kFrame;
  return next_frame_ - now;
}

void C64Keyboard::refresh() {
  if (shown_) tick(false);
}

void C64Keyboard::toggle() {
  if (display_.beside()) {
    display_.set_focus(!display_.focus());
    return;
  }
  if (shown_ && display_.focus()) {
    hide();
    return;
  }
  shown_ = true;
  for_program_ = false;
  display_.set_focus(true);
  next_frame_ = -1e9;  // drawn at once
}

void C64Keyboard::hide() {
  for_program_ = false;
  display_.set_focus(false);
  if (display_.beside()) return;
  shown_ = false;
  display_.hide();
  real_time_.restart();  // it stood still meanwhile
}

void C64Keyboard::end_assembly() {
  assembling_ = false;
  if (for_program_) hide();
}

std::string C64Keyboard::route(std::string key) {
  if (key == platform::extended_key(platform::scan::kF12)) {
    toggle();
    return {};
  }
  if (shown_ && display_.focus()) {
    if (auto k = c64_key_for(key)) c64_.queue_key(*k);
    return {};
  }
  if (for_program_ && key == "e") hide();  // leaving the program: the assembly screen again
  return key;
}

std::string C64Keyboard::poll() {
  if (shown_) tick(true);
  std::string key = keys_.poll();
  return key.empty() ? key : route(std::move(key));
}

std::string C64Keyboard::wait() {
  // A wait during the program's run means it has returned.
  if (for_program_) hide();
  // The assembly screen's questions are the PC's: a pane that took the
  // keyboard for the program gives it back.
  if (assembling_ && display_.beside() && display_.focus()) display_.set_focus(false);
  for (;;) {
    std::string key;
    if (!shown_) {
      key = route(keys_.wait());
    } else {
      const double left = tick(true);
      key = keys_.poll();
      if (key.empty()) {
        display_.wait_for_input(static_cast<int>(std::ceil(left * 1000)));
        continue;
      }
      key = route(std::move(key));
    }
    if (key.empty()) continue;
    if (assembling_ && key == "s" && !display_.beside()) {
      // The program's output, as it happens, until it returns.
      shown_ = true;
      for_program_ = true;
      next_frame_ = -1e9;
    }
    return key;
  }
}

}  // namespace tavro::frame
