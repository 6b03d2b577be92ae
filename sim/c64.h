// A virtual C64: 64 KB of RAM, the VIC-II in text mode, CIA 1 (keyboard,
// the 60 Hz system interrupt) and CIA 2 (the cable on port B, the VIC bank
// on port A, NMI), and small stand-ins of our own for the parts of the
// KERNAL and BASIC that the resident transfer program and small programs
// use. No ROM image: the stand-ins are traps on the addresses programs call
// and a few short routines of our own, in a ROM image of our own that
// reads at $A000-$BFFF and $E000-$FFFF while $01 maps them in (writes go to
// the RAM below, as on the real machine). A jump to a ROM address we do not
// provide stops the machine with the reason, rather than running on into
// nothing.
//
// Time moves only when told: run(n) runs n cycles, run_frame() one picture,
// run_until() until a stop with a cycle limit. The chips are told the time
// at each register access and when their next event is due.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/widths.h"
#include "sim/bus.h"
#include "sim/cia.h"
#include "sim/cpu.h"
#include "sim/keyboard.h"
#include "sim/rom_files.h"
#include "sim/sid.h"
#include "sim/vic.h"

namespace tavro::sim {

inline constexpr u16 kScreen = 0x0400;
inline constexpr u16 kColourRam = 0xD800;
inline constexpr u16 kKeyboardBuffer = 0x0277;  // 10 characters
inline constexpr u16 kKeyboardCount = 0x00C6;
inline constexpr u16 kKeyboardMax = 0x0289;
inline constexpr u16 kJiffyClock = 0x00A0;  // three bytes, high first
inline constexpr u16 kCursorColumn = 0x00D3;
inline constexpr u16 kCursorRow = 0x00D6;
inline constexpr u16 kTextColour = 0x0286;
inline constexpr u16 kScreenPage = 0x0288;
inline constexpr u16 kQuoteMode = 0x00D4;    // 1 between a pair of quotes
inline constexpr u16 kInsertCount = 0x00D8;  // cells INST opened, still to be typed
inline constexpr u16 kReverseMode = 0x00C7;  // RVS ON
inline constexpr u16 kLineLinks = 0x00D9;    // 25 rows: bit 7 on a logical line's first
inline constexpr u16 kIrqVectorRam = 0x0314;
inline constexpr u16 kBrkVectorRam = 0x0316;
inline constexpr u16 kNmiVectorRam = 0x0318;
inline constexpr u16 kChrout = 0xFFD2;
inline constexpr u16 kGetin = 0xFFE4;
inline constexpr u16 kChrin = 0xFFCF;
inline constexpr u16 kSysReturn = 0xE147;  // where SYS's RTS comes back to BASIC
inline constexpr u16 kReady = 0xA474;      // BASIC's READY., then its main loop
inline constexpr u16 kMainLoop = 0xA480;   // waits for a typed line
inline constexpr u16 kSystemIrq = 0xEA31;  // the KERNAL's 60 Hz interrupt
inline constexpr u16 kIrqReturn = 0xEA81;  // pulls Y X A, RTI
inline constexpr u16 kIrqEntry = 0xFF48;   // the hardware IRQ/BRK vector's target
inline constexpr u16 kNmiEntry = 0xFE43;
inline constexpr u16 kNmiDefault = 0xFE47;
inline constexpr u16 kBrkDefault = 0xFE66;
inline constexpr u16 kCia2PortB = 0xDD01;
inline constexpr u16 kCia2DirectionB = 0xDD03;

// Why run_until() came back.
enum class StopReason {
  kCycleLimit,  // the limit passed first
  kAtReady,     // back at BASIC's READY. with no keys waiting
  kAddress,     // PC reached the address asked for
  kBrk,         // a BRK reached the KERNAL's BRK routine
  kJam,         // a jam opcode stopped the CPU
  kMissingRom,  // a jump into a ROM routine the virtual C64 does not have
};

struct Stop {
  StopReason reason = StopReason::kCycleLimit;
  std::string message;  // e.g. "BRK at $C003", "KERNAL $FFBA is not on the virtual C64"
  u16 pc = 0;  // where it stopped (the BRK's own address, the jam's, the missing routine's)
  u8 a = 0, x = 0, y = 0, p = 0, s = 0;
  u64 cycles = 0;  // the CPU's cycle count then
};

struct RunLimits {
  u64 max_cycles = 50 * 985248ull;  // fifty seconds of C64 time
  bool at_ready = true;             // stop at BASIC's READY.
  std::optional<u16> at_address;    // stop when PC gets here (e.g. a resident program's wait loop)
};

class C64 final : public Bus {
 public:
  // With `roms`, the C64's own KERNAL, BASIC and character generator; else
  // our stand-ins.
  explicit C64(std::shared_ptr<const RomImages> roms = nullptr);

  // The power-on screen and READY; the command level then waits for keys.
  // With the real ROMs the CPU resets through $FFFC and the KERNAL and
  // BASIC boot until BASIC waits for a line.
  void power_on();
  bool real_roms() const { return roms_ != nullptr; }
  // Copies a program file (two bytes of load address, then the bytes) into
  // memory. False when it holds no program.
  bool load_prg(std::string_view prg);
  // Types text into the keyboard buffer, as the keyboard would (at most 10).
  void type(std::string_view text);
  // Types text through the keyboard matrix: each key held for two jiffies
  // and let go for two, so the system interrupt's scan sees it. Characters
  // without a key are left out; the result says how many were queued.
  std::size_t type_keys(std::string_view text);
  // Queues one key to be typed through the matrix as type_keys() does.
  void queue_key(const MatrixKey& key);
  void press(int row, int column) { keyboard_.press(row, column); }
  void release(int row, int column) { keyboard_.release(row, column); }
  Keyboard& keyboard() { return keyboard_; }
  // As BASIC's SYS: A X Y P from $030C-$030F, RTS comes back to READY.
  // With the real ROMs the SYS line is typed into the keyboard buffer.
  void sys(u16 address);
  // A BASIC program in memory as LOAD leaves it (its end in $2D-$32), and
  // RUN typed; only with the real ROMs. False without them.
  bool run_basic(u16 end);

  // Runs whole instructions for at least `cycles` cycles (less when the
  // machine stops); the cycles run.
  u64 run(u64 cycles);
  u64 run_cycles(u64 cycles) { return run(cycles); }
  // Runs until the VIC has finished the picture it is drawing.
  void run_frame();
  Stop run_until(const RunLimits& limits);
  // Set when the machine has stopped (jam, BRK into the KERNAL, missing
  // ROM); power_on() starts it again.
  const std::optional<Stop>& stopped() const { return stopped_; }

  // The PC side of the cable: its data register, and its status register
  // made from PB5-PB7 (inputs read high; bit 7 reads inverted on the PC).
  void set_pc_data(u8 data) { pc_data_ = data; }
  u8 pc_status() const;

  // The 25 rows of the screen as plain text, in the character set in use
  // (graphics as '+', '-', '^').
  std::string screen_text() const;
  // The same rows in UTF-8 with the character set's own glyph characters.
  std::string screen_unicode() const;
  bool lower_case() const { return vic_.lower_case(); }
  const Vic& vic() const { return vic_; }
  void render(std::span<u32> pixels) const { vic_.render(pixels); }
  u64 jiffies() const;

  u8 read(u16 address) override {
    if (const u8* page = read_pages_[address >> 12]) return page[address & 0x0FFF];
    return read_io(address);
  }
  void write(u16 address, u8 value) override {
    if (address < 2 || (io_visible_ && (address >> 12) == 0xD))
      return write_special(address, value);
    ram[address] = value;
  }

  std::array<u8, 0x10000> ram{};
  std::array<u8, 0x400> colour_ram{};
  Cpu cpu{*this};

 private:
  // What PC landing on an address means: the table for the memory map in use.
  enum Kind : u8 { kPlain = 0, kTrap = 1, kMissing = 2 };

  u8 read_io(u16 address);
  void write_special(u16 address, u8 value);
  void map_memory();
  void service();
  void update_lines();
  bool attend();  // false when the machine stops here
  void stop(StopReason reason, std::string message, u16 pc);

  // kernal.cpp: the stand-ins.
  void build_rom();
  void build_real_rom();
  static std::string vectored_entry(u16 routine);
  void reset_kernal_state();
  void cold_start();
  bool trap();
  void chrout(u8 petscii);
  void command_level();
  void put_code(u8 screen_code);
  void new_line();
  int scroll_up();
  void delete_left();
  void insert_space();
  void open_row(int row);
  void blank_row(int row);
  bool continued(int row) const;  // the row goes on the logical line above
  void set_continued(int row, bool on);
  int line_first(int row) const;
  int line_rows(int first) const;
  u8& screen_cell(int at);
  void clear_screen();
  void print(std::string_view petscii);
  void system_interrupt();
  void scan_keyboard();
  u8 take_key();
  bool chrin();
  void plot();
  void return_from_subroutine();

  std::shared_ptr<const RomImages> roms_;  // the C64's own, when the user has them
  std::array<u8, 0x1000> chargen_{};       // what the VIC and the CPU read at $D000
  Vic vic_;
  Cia cia1_, cia2_;
  Sid sid_;
  Keyboard keyboard_;
  std::array<u8, 0x10000> rom_{};                   // our own ROM stand-ins, or the real ROMs
  std::array<std::array<u8, 0x10000>, 3> kinds_{};  // no ROM, KERNAL only, KERNAL and BASIC
  const u8* kind_ = nullptr;
  std::array<const u8*, 16> read_pages_{};  // null: the I/O page
  bool io_visible_ = true;
  bool nmi_line_ = false;
  u64 next_event_ = 0;
  std::optional<Stop> stopped_;
  std::string chrin_line_;  // CHRIN's line, handed out a character a call
  bool chrin_ready_ = false;
  u8 pc_data_ = 0;
};

}  // namespace tavro::sim
