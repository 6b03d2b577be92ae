#include "sim/vic.h"

#include <algorithm>

namespace tavro::sim {

// Our own picks, near what a PAL set shows.
const std::array<u32, 16> kPalette = {
    0x000000, 0xFFFFFF, 0x8C3B31, 0x6DC6CE, 0x8F40A0, 0x5BAF46, 0x3A2F9F, 0xCAD66F,
    0x8F5529, 0x563F00, 0xBC6B61, 0x4F4F4F, 0x787878, 0x9CE58B, 0x7769DA, 0xA3A3A3,
};

namespace {

constexpr u8 kControl1 = 0x11;
constexpr u8 kRaster = 0x12;
constexpr u8 kSpriteEnable = 0x15;
constexpr u8 kControl2 = 0x16;
constexpr u8 kMemory = 0x18;
constexpr u8 kIrqLatch = 0x19;
constexpr u8 kIrqEnable = 0x1A;
constexpr u8 kSpriteSprite = 0x1E;
constexpr u8 kSpriteData = 0x1F;
constexpr int kFirstBadLine = 0x30;
constexpr int kLastBadLine = 0xF7;
constexpr u8 kBorder = 0x20;
constexpr u8 kBackground = 0x21;
constexpr int kWindowTop = kBorderTop;
constexpr int kWindowBottom = kBorderTop + kTextRows * 8;

}  // namespace

Vic::Vic(const u8* ram, const u8* colour_ram, const u8* chargen)
    : ram_(ram), colour_ram_(colour_ram), chargen_(chargen) {
  reset();
}

void Vic::reset() {
  regs_.fill(0);
  regs_[kControl1] = 0x1B;  // text, 25 rows, display on
  regs_[kControl2] = 0xC8;  // 40 columns
  regs_[kMemory] = 0x15;    // screen at $0400, characters at $1000
  regs_[kBorder] = 14;
  regs_[kBackground] = 6;
  compare_ = 0;
  latch_ = enable_ = 0;
  collisions_[0] = collisions_[1] = 0;
  den_in_30_ = false;
  filled_ = 0;
  Line now{14, 6, false};
  lines_.fill(now);
  shown_.fill(now);
}

u8 Vic::read(u8 reg) {
  reg &= 0x3F;
  switch (reg) {
    case kSpriteSprite:
    case kSpriteData: {
      const u8 seen = collisions_[reg - kSpriteSprite];
      collisions_[reg - kSpriteSprite] = 0;
      return seen;
    }
    case kControl1: return static_cast<u8>((regs_[kControl1] & 0x7F) | (line_ & 0x100 ? 0x80 : 0));
    case kRaster: return static_cast<u8>(line_ & 0xFF);
    case kIrqLatch: return static_cast<u8>(latch_ | (irq() ? 0x80 : 0) | 0x70);
    case kIrqEnable: return static_cast<u8>(enable_ | 0xF0);
    case kControl2: return static_cast<u8>(regs_[reg] | 0xC0);
    case kMemory: return static_cast<u8>(regs_[reg] | 0x01);
    default:
      if (reg >= 0x20 && reg <= 0x2E) return static_cast<u8>(regs_[reg] | 0xF0);
      if (reg > 0x2E) return 0xFF;
      return regs_[reg];
  }
}

void Vic::write(u8 reg, u8 value) {
  reg &= 0x3F;
  switch (reg) {
    case kControl1:
      fill_lines();
      regs_[reg] = value;
      compare_ = (compare_ & 0xFF) | (value & 0x80 ? 0x100 : 0);
      if (line_ == kFirstBadLine && (value & 0x10)) den_in_30_ = true;
      return;
    case kRaster: compare_ = (compare_ & 0x100) | value; return;
    case kIrqLatch:
      latch_ = static_cast<u8>(latch_ & ~value & 0x0F);  // a 1 bit clears its source
      return;
    case kIrqEnable: {
      const bool was = irq();
      enable_ = value & 0x0F;
      if (!was && irq()) irq_since_ = now_;
      return;
    }
    case kSpriteSprite:
    case kSpriteData: return;  // read only
    case kBorder:
    case kBackground:
      fill_lines();
      regs_[reg] = value & 0x0F;
      return;
    default: regs_[reg] = value;
  }
}

// The lines before the current one keep the values in effect at their end.
void Vic::fill_lines() {
  Line now{static_cast<u8>(regs_[kBorder] & 0x0F), static_cast<u8>(regs_[kBackground] & 0x0F),
           (regs_[kControl1] & 0x10) == 0};
  for (; filled_ < line_; ++filled_) lines_[static_cast<std::size_t>(filled_)] = now;
}

void Vic::step_lines(u64 now) {
  while (now >= next_line_) {
    next_line_ += kCyclesPerLine;
    ++line_;
    if (line_ == kRasterLines) {
      fill_lines();
      shown_ = lines_;
      filled_ = 0;
      line_ = 0;
      ++frames_;
    }
    if (line_ == kFirstBadLine) den_in_30_ = (regs_[kControl1] & 0x10) != 0;
    // The 6569 raises the raster interrupt in cycle 0 of its line, in
    // cycle 1 for line 0.
    if (line_ == compare_) raise(0x01, next_line_ - kCyclesPerLine + (line_ == 0 ? 1 : 0));
  }
}

void Vic::raise(u8 source, u64 at) {
  const bool was = irq();
  latch_ |= source;
  if (!was && irq()) irq_since_ = at;
}

bool Vic::bad_line() const {
  return den_in_30_ && line_ >= kFirstBadLine && line_ <= kLastBadLine &&
         (line_ & 7) == (regs_[kControl1] & 7);
}

u16 Vic::matrix_address() const {
  return static_cast<u16>(bank_ * 0x4000 + ((regs_[kMemory] >> 4) & 0x0F) * 0x400);
}

u16 Vic::charset_address() const {
  return static_cast<u16>(bank_ * 0x4000 + ((regs_[kMemory] >> 1) & 0x07) * 0x800);
}

// Banks 0 and 2 see the character generator at $1000-$1FFF of the bank.
bool Vic::charset_in_rom() const {
  return (bank_ & 1) == 0 &&
         (((regs_[kMemory] >> 1) & 0x07) == 2 || ((regs_[kMemory] >> 1) & 0x07) == 3);
}

bool Vic::lower_case() const { return charset_in_rom() && (regs_[kMemory] & 0x02); }

u8 Vic::fetch(u16 vic_address) const {
  vic_address &= 0x3FFF;
  if ((bank_ & 1) == 0 && (vic_address & 0x3000) == 0x1000) return chargen_[vic_address & 0x0FFF];
  return ram_[static_cast<u16>(bank_ * 0x4000 + vic_address)];
}

std::array<u8, kTextColumns * kTextRows> Vic::screen_codes() const {
  std::array<u8, kTextColumns * kTextRows> codes{};
  u16 base = static_cast<u16>(((regs_[kMemory] >> 4) & 0x0F) * 0x400);
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = fetch(static_cast<u16>(base + i));
  return codes;
}

std::array<u8, kTextColumns * kTextRows> Vic::cell_colours() const {
  std::array<u8, kTextColumns * kTextRows> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = colour_ram_[i] & 0x0F;
  return colours;
}

std::array<u8, kTextRows> Vic::border_by_row() const {
  std::array<u8, kTextRows> row{};
  for (int r = 0; r < kTextRows; ++r)
    row[static_cast<std::size_t>(r)] = border_of_line(51 + r * 8 + 4);
  return row;
}

void Vic::render(std::span<u32> pixels) const {
  if (pixels.size() < static_cast<std::size_t>(kPictureWidth * kPictureHeight)) return;
  const auto codes = screen_codes();
  const u16 chars = static_cast<u16>(((regs_[kMemory] >> 1) & 0x07) * 0x800);
  for (int y = 0; y < kPictureHeight; ++y) {
    const Line& line = shown_[static_cast<std::size_t>(y + kFirstPictureLine)];
    u32* out = pixels.data() + static_cast<std::size_t>(y) * kPictureWidth;
    const u32 border = kPalette[line.border];
    if (line.blank || y < kWindowTop || y >= kWindowBottom) {
      std::fill(out, out + kPictureWidth, border);
      continue;
    }
    std::fill(out, out + kBorderLeft, border);
    std::fill(out + kBorderLeft + kTextColumns * 8, out + kPictureWidth, border);
    const int row = (y - kWindowTop) / 8, scan = (y - kWindowTop) % 8;
    const u32 background = kPalette[line.background];
    u32* cell = out + kBorderLeft;
    for (int c = 0; c < kTextColumns; ++c, cell += 8) {
      const std::size_t at = static_cast<std::size_t>(row * kTextColumns + c);
      const u8 bits = fetch(static_cast<u16>(chars + codes[at] * 8 + scan));
      const u32 ink = kPalette[colour_ram_[at] & 0x0F];
      for (int x = 0; x < 8; ++x) cell[x] = (bits & (0x80 >> x)) ? ink : background;
    }
  }
}

std::string Vic::not_shown() const {
  std::string note;
  auto add = [&](const char* what) {
    if (!note.empty()) note += "; ";
    note += what;
  };
  if (regs_[kControl1] & 0x20) add("bitmap mode is not shown");
  if (regs_[kControl1] & 0x40) add("extended colour mode is not shown");
  if (regs_[kControl2] & 0x10) add("multicolour mode is not shown");
  if (regs_[kSpriteEnable]) add("sprites are not shown");
  if (!(regs_[kControl1] & 0x08) || !(regs_[kControl2] & 0x08))
    add("the 24-row or 38-column window is not shown");
  if ((regs_[kControl1] & 0x07) != 3 || (regs_[kControl2] & 0x07) != 0)
    add("fine scrolling is not shown");
  return note;
}

}  // namespace tavro::sim
