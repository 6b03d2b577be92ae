// The KERNAL and BASIC stand-ins of the virtual C64: our own short
// routines and traps at the addresses programs call, no ROM code.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <string>

#include "sim/c64.h"
#include "sim/chargen.h"

namespace tavro::sim {

namespace {

constexpr u8 kRts = 0x60;
constexpr u8 kJmp = 0x4C;
constexpr int kColumns = 40;
constexpr int kRows = 25;
constexpr u8 kLightBlue = 14;

// The jump table's entries that go through the RAM vectors, as on the real
// KERNAL: JMP ($03xx), with RESTOR's routine addresses in the vectors. Those
// we provide are traps at the routine's address; the others stop the
// machine there, named by their entry.
struct Vectored {
  u16 entry, vector, routine;
};
constexpr u16 kChrinRoutine = 0xF157, kChroutRoutine = 0xF1CA, kGetinRoutine = 0xF13E;
constexpr u16 kStopRoutine = 0xF6ED, kClrchnRoutine = 0xF333, kClallRoutine = 0xF32F;
constexpr Vectored kVectored[] = {
    {0xFFC0, 0x031A, 0xF34A},          {0xFFC3, 0x031C, 0xF291},
    {0xFFC6, 0x031E, 0xF20E},          {0xFFC9, 0x0320, 0xF250},
    {0xFFCC, 0x0322, kClrchnRoutine},  {kChrin, 0x0324, kChrinRoutine},
    {kChrout, 0x0326, kChroutRoutine}, {0xFFE1, 0x0328, kStopRoutine},
    {kGetin, 0x032A, kGetinRoutine},   {0xFFE7, 0x032C, kClallRoutine},
};
// LOAD and SAVE take their arguments first, then go through $0330/$0332,
// as the real routines at $F49E and $F5DD do.
constexpr u16 kLoadEntry = 0xFFD5, kLoadStart = 0xF49E, kSaveEntry = 0xFFD8, kSaveStart = 0xF5DD;
constexpr Vectored kLoadSave[] = {{kLoadEntry, 0x0330, 0xF4A5}, {kSaveEntry, 0x0332, 0xF5ED}};
// The rest of RESTOR's table: IRQ, BRK, NMI, USRCMD.
constexpr Vectored kOtherVectors[] = {{0, kIrqVectorRam, kSystemIrq},
                                      {0, kBrkVectorRam, kBrkDefault},
                                      {0, kNmiVectorRam, kNmiDefault},
                                      {0, 0x032E, kBrkDefault}};

// Other entries of the jump table we provide, and routines programs call
// directly. Each is a trap backed by an RTS.
constexpr u16 kPlot = 0xFFF0, kScnkey = 0xFF9F;
constexpr u16 kRdtim = 0xFFDE, kSettim = 0xFFDB, kScreenSize = 0xFFED, kIobase = 0xFFF3;
constexpr u16 kReadst = 0xFFB7, kSetmsg = 0xFF90, kUdtim = 0xFFEA;
constexpr u16 kClearScreen = 0xE544, kHome = 0xE566;
constexpr u16 kColdStart = 0xFCE2;  // where the reset vector points
constexpr u16 kTraps[] = {kChroutRoutine, kGetinRoutine, kChrinRoutine, kPlot,     kClrchnRoutine,
                          kClallRoutine,  kScnkey,       kStopRoutine,  kRdtim,    kSettim,
                          kScreenSize,    kIobase,       kReadst,       kSetmsg,   kUdtim,
                          kClearScreen,   kHome,         kReady,        kMainLoop, kSystemIrq,
                          kBrkDefault,    kColdStart};

// PETSCII to the screen code the VIC shows; 0xFF for codes that print nothing.
u8 screen_code(u8 c) {
  if (c >= 0x20 && c <= 0x3F) return c;
  if (c >= 0x40 && c <= 0x5F) return static_cast<u8>(c - 0x40);
  if (c >= 0x60 && c <= 0x7F) return static_cast<u8>(c - 0x20);
  if (c >= 0xA0 && c <= 0xBF) return static_cast<u8>(c - 0x40);
  if (c >= 0xC0 && c <= 0xFE) return static_cast<u8>(c - 0x80);
  if (c == 0xFF) return 0x5E;
  return 0xFF;
}

// What a screen code looks like, as near as plain text gets.
char shown(u8 code, bool lower_case) {
  code &= 0x7F;  // reversed characters look the same here
  if (code == 0) return '@';
  if (code <= 26) return static_cast<char>((lower_case ? 'a' : 'A') + code - 1);
  if (code == 27) return '[';
  if (code == 29) return ']';
  if (code < 32) return '^';
  if (code < 64) return static_cast<char>(code);
  if (code <= 90 && lower_case) return static_cast<char>('A' + code - 65);
  if (code == 64 || code == 67) return '-';
  return '+';  // graphics
}

// The colours CHROUT's control codes pick, by colour number.
constexpr u8 kColourCodes[16] = {144, 5,   28,  159, 156, 30,  31,  158,
                                 129, 149, 150, 151, 152, 153, 154, 155};

// The PETSCII of each matrix key (index column * 8 + row), unshifted and
// with SHIFT; 0 for the SHIFT, CTRL and C= keys themselves.
constexpr u8 kKeyCodes[2][64] = {
    {0x14, 0x0D, 0x1D, 0x88, 0x85, 0x86, 0x87, 0x11, '3', 'W',  'A', '4', 'Z', 'S', 'E', 0,
     '5',  'R',  'D',  '6',  'C',  'F',  'T',  'X',  '7', 'Y',  'G', '8', 'B', 'H', 'U', 'V',
     '9',  'I',  'J',  '0',  'M',  'K',  'O',  'N',  '+', 'P',  'L', '-', '.', ':', '@', ',',
     0x5C, '*',  ';',  0x13, 0,    '=',  0x5E, '/',  '1', 0x5F, 0,   '2', ' ', 0,   'Q', 0x03},
    {0x94, 0x8D, 0x9D, 0x8C, 0x89, 0x8A, 0x8B, 0x91, '#',  0xD7, 0xC1, '$',  0xDA,
     0xD3, 0xC5, 0,    '%',  0xD2, 0xC4, '&',  0xC3, 0xC6, 0xD4, 0xD8, '\'', 0xD9,
     0xC7, '(',  0xC2, 0xC8, 0xD5, 0xD6, ')',  0xC9, 0xCA, '0',  0xCD, 0xCB, 0xCF,
     0xCE, 0xDB, 0xD0, 0xCC, 0xDD, '>',  '[',  0xBA, '<',  0xA9, 0xC0, ']',  0x93,
     0,    '=',  0xDE, '?',  '!',  0x5F, 0,    '"',  0xA0, 0,    0xD1, 0x83},
};
constexpr int kNoKey = 64;

bool is_modifier(int key) { return key == 15 || key == 52 || key == 58 || key == 61; }

}  // namespace

// The jump-table entry whose vector RESTOR points at `routine`, for the
// message when the routine is not ours; "" for any other address.
std::string C64::vectored_entry(u16 routine) {
  for (const auto& table :
       {std::span<const Vectored>(kVectored), std::span<const Vectored>(kLoadSave)})
    for (const Vectored& v : table)
      if (v.routine == routine) {
        char text[40];
        std::snprintf(text, sizeof text, "$%04X (through $%04X to $%04X)", v.entry, v.vector,
                      v.routine);
        return text;
      }
  return {};
}

// ---- the ROM image of our own -----------------------------------------------

void C64::build_rom() {
  if (roms_) return build_real_rom();
  auto put = [&](u16 at, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) rom_[at++] = b;
  };
  auto jmp = [&](u16 at, u16 to) {
    put(at, {kJmp, static_cast<u8>(to & 0xFF), static_cast<u8>(to >> 8)});
  };
  for (u16 t : kTraps) rom_[t] = kRts;
  for (const Vectored& v : kVectored)
    put(v.entry, {0x6C, static_cast<u8>(v.vector & 0xFF), static_cast<u8>(v.vector >> 8)});
  jmp(kLoadEntry, kLoadStart);
  put(kLoadStart, {0x86, 0xC3, 0x84, 0xC4, 0x6C, 0x30, 0x03});  // STX $C3; STY $C4; JMP ($0330)
  jmp(kSaveEntry, kSaveStart);
  // STX $AE; STY $AF; TAX; LDA 0,X; STA $C1; LDA 1,X; STA $C2; JMP ($0332)
  put(kSaveStart, {0x86, 0xAE, 0x84, 0xAF, 0xAA, 0xB5, 0x00, 0x85, 0xC1, 0xB5, 0x01, 0x85, 0xC2,
                   0x6C, 0x32, 0x03});
  jmp(kSysReturn, kReady);
  jmp(kReady, kMainLoop);
  jmp(kMainLoop, kMainLoop);
  jmp(kChrinRoutine, kChrinRoutine);  // waits there until a line has been typed
  // IRQ and BRK: save A X Y, then through $0316 for a BRK (B in the pushed
  // P), else through $0314.
  put(kIrqEntry, {0x48, 0x8A, 0x48, 0x98, 0x48, 0xBA, 0xBD, 0x04, 0x01, 0x29, 0x10, 0xF0, 0x03,
                  0x6C, 0x16, 0x03, 0x6C, 0x14, 0x03});
  // The system interrupt: the trap counts the jiffy and scans the keys,
  // then CIA 1's interrupt is acknowledged on the way out.
  put(kSystemIrq, {0xAD, 0x0D, 0xDC});
  jmp(kSystemIrq + 3, kIrqReturn);
  put(kIrqReturn, {0x68, 0xA8, 0x68, 0xAA, 0x68, 0x40});
  // NMI: through $0318; by default acknowledge CIA 2 and return.
  put(kNmiEntry, {0x78, 0x6C, 0x18, 0x03});
  put(kNmiDefault, {0x48, 0x8A, 0x48, 0x98, 0x48, 0xAD, 0x0D, 0xDD});
  jmp(kNmiDefault + 8, kIrqReturn);
  put(0xFFFA, {kNmiEntry & 0xFF, kNmiEntry >> 8, kColdStart & 0xFF, kColdStart >> 8,
               kIrqEntry & 0xFF, kIrqEntry >> 8});

  // Where PC may land: our bytes run, traps trap, the rest of each ROM is
  // missing. Bytes of a routine are marked from the image: a 0 byte of the
  // image is no code of ours, except inside the routines above.
  auto ours = [&](u16 at, int length, std::array<u8, 0x10000>& kinds) {
    for (int i = 0; i < length; ++i) kinds[static_cast<u16>(at + i)] = kPlain;
  };
  for (int table = 1; table < 3; ++table) {
    auto& kinds = kinds_[static_cast<std::size_t>(table)];
    for (u32 a = 0xE000; a <= 0xFFFF; ++a) kinds[a] = kMissing;
    if (table == 2)
      for (u32 a = 0xA000; a <= 0xBFFF; ++a) kinds[a] = kMissing;
    ours(kSysReturn, 3, kinds);
    ours(kIrqEntry, 19, kinds);
    ours(kSystemIrq, 6, kinds);
    ours(kIrqReturn, 6, kinds);
    ours(kNmiEntry, 4, kinds);
    ours(kNmiDefault, 11, kinds);
    ours(0xFFFA, 6, kinds);
    for (const Vectored& v : kVectored) ours(v.entry, 3, kinds);
    ours(kLoadEntry, 6, kinds);  // and SAVE's entry after it
    ours(kLoadStart, 7, kinds);
    ours(kSaveStart, 16, kinds);
    if (table == 2) ours(kReady, 3, kinds);
    for (u16 t : kTraps)
      if (t >= 0xE000 || table == 2) kinds[t] = kTrap;
    kinds[kChrinRoutine + 1] = kinds[kChrinRoutine + 2] = kPlain;
  }
}

// The real ROMs run as they are; only the KERNAL's BRK routine stops the
// machine, as with the stand-ins, so a BRK is reported rather than taken
// back to READY.
void C64::build_real_rom() {
  std::copy(roms_->basic.begin(), roms_->basic.end(), rom_.begin() + 0xA000);
  std::copy(roms_->kernal.begin(), roms_->kernal.end(), rom_.begin() + 0xE000);
  for (auto& kinds : kinds_) kinds.fill(kPlain);
  kinds_[1][kBrkDefault] = kinds_[2][kBrkDefault] = kTrap;
}

void C64::reset_kernal_state() {
  ram[kKeyboardCount] = 0;
  ram[kKeyboardMax] = 10;
  ram[kTextColour] = kLightBlue;
  ram[kScreenPage] = kScreen >> 8;
  ram[kCursorColumn] = ram[kCursorRow] = 0;
  ram[kJiffyClock] = ram[kJiffyClock + 1] = ram[kJiffyClock + 2] = 0;
  ram[0xC5] = ram[0xCB] = kNoKey;
  auto vector = [&](u16 at, u16 to) {
    ram[at] = static_cast<u8>(to & 0xFF);
    ram[at + 1] = static_cast<u8>(to >> 8);
  };
  for (const Vectored& v : kVectored) vector(v.vector, v.routine);
  for (const Vectored& v : kLoadSave) vector(v.vector, v.routine);
  for (const Vectored& v : kOtherVectors) vector(v.vector, v.routine);
  ram[kQuoteMode] = ram[kInsertCount] = ram[kReverseMode] = 0;
  for (int r = 0; r < kRows; ++r) set_continued(r, false);
  chrin_line_.clear();
  chrin_ready_ = false;
}

// What the stand-ins do from the reset vector: the chips as the KERNAL
// sets them, its RAM and vectors, the banner, then READY.
void C64::cold_start() {
  reset_kernal_state();
  // CIA 2: the VIC in bank 0; CIA 1: timer A as the 60 Hz system interrupt.
  const u64 now = cpu.cycles();
  cia2_.write(0x2, 0x3F, now);
  cia2_.write(0x0, 0xC7, now);
  vic_.set_bank(0);
  cia1_.write(0x2, 0xFF, now);
  cia1_.write(0x0, 0x7F, now);
  cia1_.write(0x4, 0x25, now);  // $4025 + 1 cycles: 59.99 interrupts a second (PAL)
  cia1_.write(0x5, 0x40, now);
  cia1_.write(0xD, 0x81, now);
  cia1_.write(0xE, 0x11, now);
  vic_.write(0x20, 14);
  vic_.write(0x21, 6);
  vic_.write(0x18, 0x15);
  clear_screen();
  new_line();
  print("    **** COMMODORE 64 BASIC V2 ****\r\r 64K RAM SYSTEM  38911 BASIC BYTES FREE\r");
  cpu.PC = kReady;
}

void C64::return_from_subroutine() {
  const u8 low = ram[static_cast<u16>(0x100 + static_cast<u8>(cpu.S + 1))];
  const u8 high = ram[static_cast<u16>(0x100 + static_cast<u8>(cpu.S + 2))];
  cpu.S = static_cast<u8>(cpu.S + 2);
  cpu.PC = static_cast<u16>((low | high << 8) + 1);
}

// ---- traps ------------------------------------------------------------------

bool C64::trap() {
  switch (cpu.PC) {
    case kChroutRoutine:
      chrout(cpu.A);
      cpu.P &= static_cast<u8>(~flag::C);
      break;
    case kGetinRoutine:
      cpu.A = take_key();
      cpu.P = static_cast<u8>((cpu.P & ~(flag::Z | flag::N)) | (cpu.A == 0 ? flag::Z : 0) |
                              (cpu.A & flag::N));
      break;
    case kChrinRoutine:
      if (chrin()) return_from_subroutine();
      break;
    case kPlot: plot(); break;
    case kClrchnRoutine:
    case kClallRoutine:
    case kSetmsg: break;
    case kScnkey: scan_keyboard(); break;
    case kStopRoutine:
      cpu.P &= static_cast<u8>(~flag::Z);  // STOP is never down
      break;
    case kUdtim: {
      u32 j = static_cast<u32>(jiffies() + 1);
      ram[kJiffyClock] = static_cast<u8>(j >> 16), ram[kJiffyClock + 1] = static_cast<u8>(j >> 8),
      ram[kJiffyClock + 2] = static_cast<u8>(j);
      break;
    }
    case kRdtim:
      cpu.A = ram[kJiffyClock + 2], cpu.X = ram[kJiffyClock + 1], cpu.Y = ram[kJiffyClock];
      break;
    case kSettim:
      ram[kJiffyClock + 2] = cpu.A, ram[kJiffyClock + 1] = cpu.X, ram[kJiffyClock] = cpu.Y;
      break;
    case kScreenSize: cpu.X = kColumns, cpu.Y = kRows; break;
    case kIobase: cpu.X = 0x00, cpu.Y = 0xDC; break;
    case kReadst:
      cpu.A = 0;
      cpu.P = static_cast<u8>((cpu.P & ~flag::N) | flag::Z);
      break;
    case kClearScreen: clear_screen(); break;
    case kHome: ram[kCursorRow] = ram[kCursorColumn] = 0; break;
    case kReady:
      print("\rREADY.\r");
      cpu.P &= static_cast<u8>(~flag::I);  // BASIC runs with interrupts on
      break;
    case kMainLoop: command_level(); break;
    case kColdStart: cold_start(); break;
    case kSystemIrq: system_interrupt(); break;
    case kBrkDefault: {
      // Y X A P PCL PCH on the stack, as the IRQ entry left them.
      auto at = [&](int i) { return ram[static_cast<u16>(0x100 + static_cast<u8>(cpu.S + i))]; };
      const u16 brk = static_cast<u16>((at(5) | at(6) << 8) - 2);
      cpu.Y = at(1), cpu.X = at(2), cpu.A = at(3);
      const u8 p = at(4);
      cpu.S = static_cast<u8>(cpu.S + 6);
      cpu.PC = brk;
      char text[32];
      std::snprintf(text, sizeof text, "BRK at $%04X", brk);
      stop(StopReason::kBrk, text, brk);
      stopped_->p = p;
      return false;
    }
  }
  return true;
}

// The 60 Hz interrupt's work: the jiffy clock and the keyboard.
void C64::system_interrupt() {
  u32 j = static_cast<u32>(jiffies() + 1);
  if (j >= 0x4F1A01) j = 0;  // 24 hours of jiffies
  ram[kJiffyClock] = static_cast<u8>(j >> 16);
  ram[kJiffyClock + 1] = static_cast<u8>(j >> 8);
  ram[kJiffyClock + 2] = static_cast<u8>(j);
  scan_keyboard();
}

// One key at a time, as the KERNAL does: a key newly down goes into the
// buffer once; holding it does not repeat.
void C64::scan_keyboard() {
  const auto& down = keyboard_.down();
  bool shift = false;
  int key = kNoKey;
  for (int column = 0; column < 8; ++column)
    for (int row = 0; row < 8; ++row) {
      if (!(down[static_cast<std::size_t>(column)] & (1 << row))) continue;
      const int index = column * 8 + row;
      if (index == 15 || index == 52) shift = true;
      else if (!is_modifier(index) && key == kNoKey) key = index;
    }
  ram[0x028D] = shift ? 1 : 0;
  ram[0xCB] = static_cast<u8>(key);
  if (key != kNoKey && key != ram[0xC5]) {
    const u8 petscii = kKeyCodes[shift ? 1 : 0][key];
    if (petscii && ram[kKeyboardCount] < ram[kKeyboardMax] && ram[kKeyboardCount] < 10) {
      ram[static_cast<u16>(kKeyboardBuffer + ram[kKeyboardCount])] = petscii;
      ram[kKeyboardCount] += 1;
    }
  }
  ram[0xC5] = static_cast<u8>(key);
}

u8 C64::take_key() {
  if (ram[kKeyboardCount] == 0) return 0;
  u8 c = ram[kKeyboardBuffer];
  for (int i = 0; i < 9; ++i)
    ram[static_cast<u16>(kKeyboardBuffer + i)] = ram[static_cast<u16>(kKeyboardBuffer + i + 1)];
  ram[kKeyboardCount] -= 1;
  return c;
}

// The keyboard's line, echoed as it is typed; once RETURN has come, one
// character a call, RETURN last. False while the line is not complete.
bool C64::chrin() {
  if (!chrin_ready_) {
    while (ram[kKeyboardCount] > 0) {
      const u8 c = take_key();
      if (c == 13) {
        chrout(13);
        chrin_line_.push_back('\r');
        chrin_ready_ = true;
        break;
      }
      if (c == 0x14) {
        if (!chrin_line_.empty()) {
          chrin_line_.pop_back();
          chrout(0x14);
        }
        continue;
      }
      chrin_line_.push_back(static_cast<char>(c));
      chrout(c);
    }
    if (!chrin_ready_) return false;
  }
  cpu.A = static_cast<u8>(chrin_line_.front());
  chrin_line_.erase(0, 1);
  if (chrin_line_.empty()) chrin_ready_ = false;
  cpu.P &= static_cast<u8>(~flag::C);
  return true;
}

void C64::plot() {
  if (cpu.P & flag::C) {
    cpu.X = ram[kCursorRow];
    cpu.Y = ram[kCursorColumn];
    return;
  }
  ram[kCursorRow] = static_cast<u8>(cpu.X < kRows ? cpu.X : kRows - 1);
  ram[kCursorColumn] = static_cast<u8>(cpu.Y < kColumns ? cpu.Y : kColumns - 1);
}

// BASIC in direct mode, as far as a typed SYS needs it: the keys are
// echoed, and RETURN runs the line.
void C64::command_level() {
  while (ram[kKeyboardCount] > 0) {
    u8 c = take_key();
    if (c != 13) {
      chrout(c);
      continue;
    }
    // As the screen editor does it, RETURN takes the whole row under the
    // cursor, not just the keys typed: old text after them joins the line.
    std::string line;
    const int first = line_first(ram[kCursorRow]);
    for (int at = first * kColumns; at < (first + line_rows(first)) * kColumns; ++at) {
      char ch = shown(screen_cell(at), false);
      if (ch != ' ') line.push_back(ch);
    }
    chrout(13);
    if (line.empty()) continue;
    if (line.rfind("SYS", 0) == 0 && line.size() > 3 &&
        line.find_first_not_of("0123456789", 3) == std::string::npos) {
      long address = std::strtol(line.c_str() + 3, nullptr, 10);
      if (address <= 0xFFFF) {
        sys(static_cast<u16>(address));
        return;
      }
    }
    print("?SYNTAX  ERROR\rREADY.\r");
  }
}

// As BASIC does it: RTS comes back at $E147, A X Y P from $030C-$030F
// (BASIC runs with interrupts on, so P's I is clear unless set there).
void C64::sys(u16 address) {
  if (roms_) {
    type("SYS" + std::to_string(address) + "\r");
    return;
  }
  u16 back = kSysReturn - 1;
  ram[static_cast<u16>(0x100 + cpu.S--)] = static_cast<u8>(back >> 8);
  ram[static_cast<u16>(0x100 + cpu.S--)] = static_cast<u8>(back & 0xFF);
  cpu.A = ram[0x030C];
  cpu.X = ram[0x030D];
  cpu.Y = ram[0x030E];
  cpu.P = static_cast<u8>((ram[0x030F] & ~flag::B) | flag::U);
  cpu.PC = address;
}

bool C64::run_basic(u16 end) {
  if (!roms_) return false;
  for (u16 pointer : {u16{0x2D}, u16{0x2F}, u16{0x31}}) {
    ram[pointer] = static_cast<u8>(end & 0xFF);
    ram[static_cast<u16>(pointer + 1)] = static_cast<u8>(end >> 8);
  }
  type("RUN\r");
  return true;
}

// ---- the screen editor's output -----------------------------------------------

void C64::print(std::string_view petscii) {
  for (char c : petscii) chrout(static_cast<u8>(c));
}

// As the KERNAL's screen editor prints. Rows join into logical lines of
// up to 80 columns: printing past column 39 links the next row to the
// line; RETURN goes past the line's end; scrolling takes the top line away
// whole; DEL and INST work on the whole line, and INST on a full row opens
// a row below for it. The cursor keys wrap at the ends of a row and scroll
// at the bottom; between quotes, and in the cells INST opened, a control
// code prints as its reversed character.
void C64::chrout(u8 c) {
  u8& row = ram[kCursorRow];
  u8& column = ram[kCursorColumn];
  if (row >= kRows) row = kRows - 1;
  if (column >= kColumns) column = kColumns - 1;
  if (c == 13 || c == 0x8D) {
    ram[kReverseMode] = ram[kQuoteMode] = ram[kInsertCount] = 0;
    return new_line();
  }
  const bool control = c < 0x20 || (c >= 0x80 && c < 0xA0);
  // In cells INST opened, INST itself still acts; between quotes, DEL does.
  const bool literal = ram[kInsertCount] != 0 ? c != 0x94 : ram[kQuoteMode] != 0 && c != 0x14;
  if (control && literal) {
    if (ram[kInsertCount] != 0) --ram[kInsertCount];
    put_code(static_cast<u8>((c < 0x20 ? c : c + 0x40) | 0x80));
    return;
  }
  switch (c) {
    case 14: return vic_.write(0x18, static_cast<u8>(vic_.read(0x18) | 0x02));
    case 0x8E: return vic_.write(0x18, static_cast<u8>(vic_.read(0x18) & ~0x02));
    case 147: return clear_screen();
    case 19: row = column = 0; return;
    case 18: ram[kReverseMode] = 1; return;
    case 146: ram[kReverseMode] = 0; return;
    case 17:
      if (++row == kRows) row = static_cast<u8>(kRows - scroll_up());
      return;
    case 145:
      if (row > 0) --row;
      return;
    case 29:
      if (++column < kColumns) return;
      column = 0;
      if (++row == kRows) row = static_cast<u8>(kRows - scroll_up());
      return;
    case 157:
      if (column > 0) --column;
      else if (row > 0) --row, column = kColumns - 1;
      return;
    case 20: return delete_left();
    case 148: return insert_space();
  }
  if (control) {
    for (u8 colour = 0; colour < 16; ++colour)
      if (kColourCodes[colour] == c) ram[kTextColour] = colour;
    return;
  }
  if (c == '"') ram[kQuoteMode] ^= 1;
  u8 code = screen_code(c);
  if (code == 0xFF) return;
  if (ram[kInsertCount] != 0) --ram[kInsertCount];
  put_code(ram[kReverseMode] ? static_cast<u8>(code | 0x80) : code);
}

// The screen editor's line links, where the KERNAL keeps them ($D9-$F1):
// bit 7 set on the first row of a logical line, the row's address's high
// byte below it.
bool C64::continued(int row) const { return !(ram[static_cast<u16>(kLineLinks + row)] & 0x80); }

void C64::set_continued(int row, bool on) {
  const int address = (ram[kScreenPage] << 8) + row * kColumns;
  ram[static_cast<u16>(kLineLinks + row)] = static_cast<u8>((on ? 0 : 0x80) | address >> 8);
}

int C64::line_first(int row) const {
  while (row > 0 && continued(row)) --row;
  return row;
}

int C64::line_rows(int first) const { return first + 1 < kRows && continued(first + 1) ? 2 : 1; }

u8& C64::screen_cell(int at) { return ram[static_cast<u16>((ram[kScreenPage] << 8) + at)]; }

void C64::blank_row(int row) {
  for (int i = 0; i < kColumns; ++i) {
    screen_cell(row * kColumns + i) = 0x20;
    colour_ram[static_cast<std::size_t>(row * kColumns + i)] = ram[kTextColour] & 0x0F;
  }
}

// DEL: the cell left of the cursor goes, the rest of the logical line moves
// up to it; at the start of a line, the last cell of the row above.
void C64::delete_left() {
  u8& row = ram[kCursorRow];
  u8& column = ram[kCursorColumn];
  const int first = line_first(row);
  const int index = (row - first) * kColumns + column;
  if (index == 0) {
    if (row == 0) return;
    --row;
    column = kColumns - 1;
    screen_cell(row * kColumns + column) = 0x20;
    colour_ram[static_cast<std::size_t>(row * kColumns + column)] = ram[kTextColour] & 0x0F;
    return;
  }
  const int base = first * kColumns;
  const int end = line_rows(first) * kColumns;
  for (int i = index - 1; i < end - 1; ++i) {
    screen_cell(base + i) = screen_cell(base + i + 1);
    colour_ram[static_cast<std::size_t>(base + i)] =
        colour_ram[static_cast<std::size_t>(base + i + 1)];
  }
  screen_cell(base + end - 1) = 0x20;
  colour_ram[static_cast<std::size_t>(base + end - 1)] = ram[kTextColour] & 0x0F;
  row = static_cast<u8>(first + (index - 1) / kColumns);
  column = static_cast<u8>((index - 1) % kColumns);
}

// INST: the rest of the logical line moves right by a cell and a blank
// opens at the cursor, where a control code prints reversed. A full row
// first gets a row opened below it; a full line of two rows takes nothing.
void C64::insert_space() {
  u8& row = ram[kCursorRow];
  int first = line_first(row);
  int end = line_rows(first) * kColumns;
  if (screen_cell(first * kColumns + end - 1) != 0x20) {
    if (end == 2 * kColumns) return;
    if (first == kRows - 1) {
      const int gone = scroll_up();
      first -= gone;
      row = static_cast<u8>(row - gone);
    }
    open_row(first + 1);
    set_continued(first + 1, true);
    end = 2 * kColumns;
  }
  const int base = first * kColumns;
  const int index = (row - first) * kColumns + ram[kCursorColumn];
  for (int i = end - 1; i > index; --i) {
    screen_cell(base + i) = screen_cell(base + i - 1);
    colour_ram[static_cast<std::size_t>(base + i)] =
        colour_ram[static_cast<std::size_t>(base + i - 1)];
  }
  screen_cell(base + index) = 0x20;
  ++ram[kInsertCount];
}

// A blank row at `row`; the rows from there down move down by one (the
// last is lost).
void C64::open_row(int row) {
  for (int r = kRows - 1; r > row; --r) {
    for (int i = 0; i < kColumns; ++i) {
      screen_cell(r * kColumns + i) = screen_cell((r - 1) * kColumns + i);
      colour_ram[static_cast<std::size_t>(r * kColumns + i)] =
          colour_ram[static_cast<std::size_t>((r - 1) * kColumns + i)];
    }
    set_continued(r, continued(r - 1));
  }
  blank_row(row);
  set_continued(row, false);
}

void C64::put_code(u8 code) {
  u8& row = ram[kCursorRow];
  u8& column = ram[kCursorColumn];
  screen_cell(row * kColumns + column) = code;
  colour_ram[static_cast<std::size_t>(row * kColumns + column)] = ram[kTextColour] & 0x0F;
  if (++column < kColumns) return;
  column = 0;
  const int first = line_first(row);
  if (row != first) {  // the end of a line of two rows: a new line below
    if (++row == kRows) row = static_cast<u8>(kRows - scroll_up());
    set_continued(row, false);
    return;
  }
  if (line_rows(first) == 1) {  // the next row joins the line
    if (row == kRows - 1) row = static_cast<u8>(kRows - 1 - scroll_up());
    set_continued(row + 1, true);
  }
  ++row;
}

// RETURN: the first column of the row after the logical line.
void C64::new_line() {
  u8& row = ram[kCursorRow];
  const int first = line_first(row);
  ram[kCursorColumn] = 0;
  row = static_cast<u8>(first + line_rows(first));
  if (row >= kRows) row = static_cast<u8>(kRows - scroll_up());
}

// The top logical line (one or two rows) leaves the screen; the rows below
// move up, and the new rows at the bottom are blank in the text colour, as
// KERNAL 901227-03 clears a row (its $E4DA: LDA $0286, not $D021). The
// number of rows it moved.
int C64::scroll_up() {
  const int gone = line_rows(0);
  for (int r = 0; r < kRows - gone; ++r) {
    for (int i = 0; i < kColumns; ++i) {
      screen_cell(r * kColumns + i) = screen_cell((r + gone) * kColumns + i);
      colour_ram[static_cast<std::size_t>(r * kColumns + i)] =
          colour_ram[static_cast<std::size_t>((r + gone) * kColumns + i)];
    }
    set_continued(r, continued(r + gone));
  }
  for (int r = kRows - gone; r < kRows; ++r) {
    blank_row(r);
    set_continued(r, false);
  }
  set_continued(0, false);
  return gone;
}

void C64::clear_screen() {
  for (int r = 0; r < kRows; ++r) blank_row(r);
  for (int r = 0; r < kRows; ++r) set_continued(r, false);
  ram[kCursorRow] = 0;
  ram[kCursorColumn] = 0;
  ram[kQuoteMode] = ram[kInsertCount] = 0;
}

// ---- views --------------------------------------------------------------------

std::string C64::screen_text() const {
  const auto codes = vic_.screen_codes();
  std::string text;
  for (int r = 0; r < kRows; ++r) {
    std::string row;
    for (int c = 0; c < kColumns; ++c)
      row.push_back(shown(codes[static_cast<std::size_t>(r * kColumns + c)], lower_case()));
    row.erase(row.find_last_not_of(' ') + 1);
    text += row;
    text += '\n';
  }
  return text;
}

std::string C64::screen_unicode() const {
  const auto codes = vic_.screen_codes();
  const std::size_t set = lower_case() ? 128 : 0;
  std::string text;
  auto utf8 = [&](char32_t c) {
    if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      text.push_back(static_cast<char>(0xC0 | c >> 6));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xE0 | c >> 12));
      text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  };
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c)
      utf8(kScreenCodeUnicode[set + (codes[static_cast<std::size_t>(r * kColumns + c)] & 0x7F)]);
    text += '\n';
  }
  return text;
}

}  // namespace tavro::sim
