// The VIC-II in standard text mode, PAL: 312 raster lines of 63 cycles.
//
// It does not run cycle by cycle. The C64 tells it the time before each
// register access and whenever next_event() has passed; it then steps over
// the raster lines in between, raising the raster interrupt on its line.
// Border, background and blanking are kept per raster line, as in effect at
// the end of the line (a change shows from the line it is made on), so a
// program that changes $D020 on each line shows its bars. The text itself is
// taken from memory when the picture is drawn.
//
// Bad Lines: when DEN ($D011 bit 4) was set in some cycle of raster line
// $30, every line from $30 to $F7 whose low three bits equal YSCROLL is one:
// the VIC holds the CPU (BA, then RDY, low from cycle 12) and reads the
// video matrix in cycles 15 to 54, so the CPU loses 40 to 43 cycles. No
// sprites are fetched, so there is no sprite DMA; the collision registers
// $D01E/$D01F stay 0.
//
// The picture is 384 x 272: the 320 x 200 window with 32 pixels of border
// left and right and 36 above and below; picture row 0 is raster line 15.
#pragma once

#include <array>
#include <span>
#include <string>

#include "platform/widths.h"

namespace tavro::sim {

inline constexpr int kRasterLines = 312;
inline constexpr int kCyclesPerLine = 63;
inline constexpr u64 kCyclesPerFrame = kRasterLines * kCyclesPerLine;
inline constexpr double kPalClock = 985248.0;
inline constexpr int kPictureWidth = 384;
inline constexpr int kPictureHeight = 272;
inline constexpr int kBorderLeft = 32;
inline constexpr int kBorderTop = 36;
inline constexpr int kFirstPictureLine = 51 - kBorderTop;  // the window starts on raster line 51
inline constexpr int kTextColumns = 40;
inline constexpr int kTextRows = 25;

// Our own values for the C64's 16 colours, 0xRRGGBB.
extern const std::array<u32, 16> kPalette;

class Vic {
 public:
  // `ram` is the 64 KB the VIC sees through its bank; `colour_ram` the 1 KB
  // of nybbles; `chargen` the character generator seen at $1000 and $9000.
  Vic(const u8* ram, const u8* colour_ram, const u8* chargen);

  // Registers $D000-$D03F (the chip repeats them every 64 bytes). Reading
  // the collision registers clears them.
  u8 read(u8 reg);
  void write(u8 reg, u8 value);
  // The 16 KB bank, 0-3, as CIA 2 selects it.
  void set_bank(int bank) { bank_ = bank & 3; }
  int bank() const { return bank_; }

  // Steps the raster to the cycle `now`.
  void advance(u64 now) {
    now_ = now;
    if (now >= next_line_) step_lines(now);
  }
  u64 next_event() const { return next_line_; }
  bool irq() const { return (latch_ & enable_ & 0x0F) != 0; }
  // The cycle the interrupt output went active (while irq()).
  u64 irq_since() const { return irq_since_; }
  // Whether the current line is a Bad Line, and the cycle it began.
  bool bad_line() const;
  u64 line_start() const { return next_line_ - kCyclesPerLine; }
  int raster() const { return line_; }
  u64 frames() const { return frames_; }

  // Where the VIC reads the screen and the character set, as CPU addresses
  // (the bank added); the character set may be the generator instead.
  u16 matrix_address() const;
  u16 charset_address() const;
  bool charset_in_rom() const;
  bool lower_case() const;

  // The picture of the last whole frame, kPictureWidth x kPictureHeight
  // pixels of 0xRRGGBB; `pixels` must hold that many.
  void render(std::span<u32> pixels) const;
  // The screen codes and the colours of the 40 x 25 cells.
  std::array<u8, kTextColumns * kTextRows> screen_codes() const;
  std::array<u8, kTextColumns * kTextRows> cell_colours() const;
  // Border and background colour of raster line `line` in the last frame.
  u8 border_of_line(int line) const {
    return shown_[static_cast<std::size_t>(line % kRasterLines)].border;
  }
  u8 background_of_line(int line) const {
    return shown_[static_cast<std::size_t>(line % kRasterLines)].background;
  }
  // The border colour beside each text row (taken at the row's middle).
  std::array<u8, kTextRows> border_by_row() const;
  // What is switched on that the picture does not show, in one line, or "".
  std::string not_shown() const;

  void reset();

 private:
  struct Line {
    u8 border = 14, background = 6;
    bool blank = false;
  };
  void step_lines(u64 now);
  void fill_lines();
  u8 fetch(u16 vic_address) const;  // a 14-bit address in the bank

  const u8* ram_;
  const u8* colour_ram_;
  const u8* chargen_;
  std::array<u8, 64> regs_{};
  int bank_ = 0;
  int line_ = 0;
  u64 next_line_ = kCyclesPerLine;
  u64 frames_ = 0;
  int compare_ = 0;  // $D012 and bit 7 of $D011 as written
  void raise(u8 source, u64 at);

  u64 now_ = 0;             // the time of the last advance(), for register writes
  u64 irq_since_ = 0;       // when irq() turned true
  bool den_in_30_ = false;  // DEN was set in some cycle of line $30
  u8 collisions_[2] = {};   // $D01E, $D01F
  u8 latch_ = 0;            // $D019
  u8 enable_ = 0;           // $D01A
  int filled_ = 0;          // lines of this frame recorded so far
  std::array<Line, kRasterLines> lines_{};
  std::array<Line, kRasterLines> shown_{};  // the last whole frame
};

}  // namespace tavro::sim
