#include "bench/source_gen.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tavro::bench {

namespace {

// splitmix64: our own generator, so a seed gives the same program with any
// standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool percent(int p) { return below(100) < p; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[static_cast<std::size_t>(below(N))];
  }

 private:
  std::uint64_t state_;
};

enum class Mode {
  implied,
  accumulator,
  immediate,
  absolute,
  absolute_x,
  absolute_y,
  indirect,
  indirect_x,
  indirect_y,
  zeropage_x,
  zeropage_y,
  relative
};

int length_of(Mode mode) {
  switch (mode) {
    case Mode::implied:
    case Mode::accumulator: return 1;
    case Mode::absolute:
    case Mode::absolute_x:
    case Mode::absolute_y:
    case Mode::indirect: return 3;
    default: return 2;
  }
}

enum class Term { none, hex2, hex4, decimal, label, equate, star };

struct Operand {
  Term term = Term::none;
  int value = 0;    // the number, the label's index or the equate's index
  char select = 0;  // 0, '<' or '>'
};

struct Equate {
  const char* name;
  int value;
  Term written;  // how the value is written
};

// Zero-page pointers first, then the zero-page index target, a count and
// four absolute addresses; the operand choices below rely on this order.
constexpr std::array<Equate, kEquates> kEquateTable{{
    {"PTR", 0xFB, Term::hex2},
    {"PTR2", 0xFD, Term::hex2},
    {"ZPTMP", 0x20, Term::hex2},
    {"COUNT", 10, Term::decimal},
    {"SCREEN", 0x0400, Term::hex4},
    {"COLRAM", 0xD800, Term::hex4},
    {"VIC", 0xD000, Term::hex4},
    {"CHROUT", 0xFFD2, Term::hex4},
}};

constexpr std::array<const char*, 12> kLabelStems{"LOOP", "NEXT",  "SKIP", "DRAW", "INIT", "DONE",
                                                  "WAIT", "CHECK", "COPY", "FILL", "READ", "SEND"};

std::string label_name(int index) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%04d",
                kLabelStems[static_cast<std::size_t>(index) % kLabelStems.size()], index);
  return buf;
}

enum class Kind { comment, origin, instruction, label_only, data };

constexpr int kDataLength = 4;  // every data line puts out four bytes

struct Line {
  Kind kind = Kind::instruction;
  int label = -1;             // label defined on this line
  const char* mnemonic = "";  // upper case
  Mode mode = Mode::implied;
  Operand operand;
  int comment = -1;     // trailing (instruction) or whole-line comment number
  int address = 0;      // PC of the line
  int block = 0;        // which origin block it lies in
  int last_label = -1;  // the latest label defined at or before this line
};

constexpr int kOrigin = 0x0801;
constexpr int kBlockEnd = 0xC000;  // a new origin before code would pass this

constexpr std::array<const char*, 22> kImplied{"NOP", "CLC", "SEC", "CLI", "SEI", "CLV",
                                               "CLD", "INX", "INY", "DEX", "DEY", "TAX",
                                               "TAY", "TXA", "TYA", "TSX", "TXS", "PHA",
                                               "PLA", "PHP", "PLP", "RTS"};
constexpr std::array<const char*, 4> kShifts{"ASL", "LSR", "ROL", "ROR"};
constexpr std::array<const char*, 11> kImmediate{"LDA", "LDX", "LDY", "CMP", "CPX", "CPY",
                                                 "ADC", "SBC", "AND", "ORA", "EOR"};
constexpr std::array<const char*, 21> kAbsolute{"LDA", "STA", "LDX", "STX", "LDY", "STY", "CMP",
                                                "CPX", "CPY", "ADC", "SBC", "AND", "ORA", "EOR",
                                                "BIT", "INC", "DEC", "ASL", "LSR", "ROL", "ROR"};
constexpr std::array<const char*, 15> kAbsoluteX{"LDA", "STA", "CMP", "ADC", "SBC",
                                                 "AND", "ORA", "EOR", "INC", "DEC",
                                                 "ASL", "LSR", "ROL", "ROR", "LDY"};
constexpr std::array<const char*, 9> kAbsoluteY{"LDA", "STA", "CMP", "ADC", "SBC",
                                                "AND", "ORA", "EOR", "LDX"};
constexpr std::array<const char*, 8> kIndexedIndirect{"LDA", "STA", "CMP", "ADC",
                                                      "SBC", "AND", "ORA", "EOR"};
constexpr std::array<const char*, 8> kBranches{"BPL", "BMI", "BVC", "BVS",
                                               "BCC", "BCS", "BNE", "BEQ"};

class Generator {
 public:
  explicit Generator(const GenOptions& options) : options_(options), random_(options.seed) {}

  std::string run();

 private:
  Operand any_label() { return {Term::label, random_.below(labels_), 0}; }
  Operand equate(int first, int last) {
    return {Term::equate, first + random_.below(last - first + 1), 0};
  }
  Operand address_operand();  // a value of 256 or more
  Operand zeropage_operand(int first_equate, int last_equate);
  void choose_instruction(Line& line);
  void resolve_branches();
  std::string render() const;
  std::string term_text(const Operand& operand) const;
  std::string operand_text(const Line& line) const;
  std::string statement_text(const Line& line) const;
  std::string data_text(const Line& line) const;

  GenOptions options_;
  Random random_;
  int labels_ = 0;
  std::vector<Line> body_;
  std::vector<int> label_line_;  // body index of each label's line
};

Operand Generator::address_operand() {
  int r = random_.below(100);
  if (r < 60) return any_label();
  if (r < 80) return {Term::hex4, 0x0100 + random_.below(0xFF00), 0};
  if (r < 88) return {Term::decimal, 256 + random_.below(65536 - 256), 0};
  return equate(4, 7);
}

Operand Generator::zeropage_operand(int first_equate, int last_equate) {
  int r = random_.below(100);
  if (r < 60) return equate(first_equate, last_equate);
  int value = kEquateTable[static_cast<std::size_t>(first_equate +
                                                    random_.below(last_equate - first_equate + 1))]
                  .value;
  return {r < 85 ? Term::hex2 : Term::decimal, value, 0};
}

void Generator::choose_instruction(Line& line) {
  int r = random_.below(100);
  if (r < 12) {
    line.mode = Mode::implied;
    line.mnemonic = random_.pick(kImplied);
  } else if (r < 16) {
    line.mode = Mode::accumulator;
    line.mnemonic = random_.pick(kShifts);
  } else if (r < 38) {
    line.mode = Mode::immediate;
    line.mnemonic = random_.pick(kImmediate);
    int s = random_.below(100);
    if (s < 40) line.operand = {Term::hex2, random_.below(256), 0};
    else if (s < 70) line.operand = {Term::decimal, random_.below(256), 0};
    else if (s < 80) line.operand = {Term::label, random_.below(labels_), '<'};
    else if (s < 90) line.operand = {Term::label, random_.below(labels_), '>'};
    else line.operand = equate(3, 3);
  } else if (r < 60) {
    line.mode = Mode::absolute;
    int s = random_.below(100);
    if (s < 8) {
      line.mnemonic = "JSR";
      line.operand = random_.percent(80) ? any_label() : equate(7, 7);
    } else if (s < 14) {
      line.mnemonic = "JMP";
      line.operand = random_.percent(95) ? any_label() : Operand{Term::star, 0, 0};
    } else {
      line.mnemonic = random_.pick(kAbsolute);
      line.operand = address_operand();
    }
  } else if (r < 68) {
    line.mode = Mode::absolute_x;
    line.mnemonic = random_.pick(kAbsoluteX);
    line.operand = address_operand();
  } else if (r < 74) {
    line.mode = Mode::absolute_y;
    line.mnemonic = random_.pick(kAbsoluteY);
    line.operand = address_operand();
  } else if (r < 75) {
    line.mode = Mode::indirect;
    line.mnemonic = "JMP";
    line.operand = random_.percent(70) ? any_label() : Operand{Term::hex4, 0x0314, 0};
  } else if (r < 78) {
    line.mode = Mode::indirect_x;
    line.mnemonic = random_.pick(kIndexedIndirect);
    line.operand = zeropage_operand(0, 1);
  } else if (r < 84) {
    line.mode = Mode::indirect_y;
    line.mnemonic = random_.pick(kIndexedIndirect);
    line.operand = zeropage_operand(0, 1);
  } else if (r < 86) {
    // The two instructions that only have the zero-page indexed form.
    bool stx = random_.percent(50);
    line.mode = stx ? Mode::zeropage_y : Mode::zeropage_x;
    line.mnemonic = stx ? "STX" : "STY";
    line.operand = zeropage_operand(2, 2);
  } else {
    line.mode = Mode::relative;  // the target is chosen once every address is known
    line.mnemonic = random_.pick(kBranches);
  }
}

// Once every address is known. Each branch goes to the latest label before
// it or the first one after it, whichever is in reach in the same block;
// with neither in reach it becomes an instruction of the same length, so no
// address moves.
void Generator::resolve_branches() {
  auto address_of = [&](int label) {
    return body_[static_cast<std::size_t>(label_line_[static_cast<std::size_t>(label)])].address;
  };
  for (Line& line : body_) {
    if (line.kind != Kind::instruction) continue;
    // JMP ($xxFF) is the 6502's page-wrap bug; peers warn about it.
    if (line.mode == Mode::indirect && line.operand.term == Term::label &&
        (address_of(line.operand.value) & 0xFF) == 0xFF)
      line.operand = {Term::hex4, 0x0314, 0};
    if (line.mode != Mode::relative) continue;
    std::array<int, 2> candidates{};
    int count = 0;
    auto consider = [&](int label) {
      if (label < 0 || label >= labels_) return;
      const Line& target =
          body_[static_cast<std::size_t>(label_line_[static_cast<std::size_t>(label)])];
      int offset = target.address - (line.address + 2);
      if (target.block == line.block && offset >= -128 && offset <= 127)
        candidates[static_cast<std::size_t>(count++)] = label;
    };
    consider(line.last_label);
    consider(line.last_label + 1);
    if (count == 0) {
      line.mode = Mode::immediate;
      line.mnemonic = "LDY";
      line.operand = {Term::hex2, random_.below(256), 0};
    } else {
      line.operand = {Term::label, candidates[static_cast<std::size_t>(random_.below(count))], 0};
    }
  }
}

std::string Generator::run() {
  if (options_.symbols <= kEquates)
    throw std::invalid_argument("more than " + std::to_string(kEquates) +
                                " symbols (the equates) are needed");
  labels_ = options_.symbols - kEquates;
  // The title line, the equates and the first origin come before the body.
  int body_lines = options_.lines - 1 - kEquates - 1;
  if (labels_ > 0 && body_lines < labels_ + labels_ / 8 + 16)
    throw std::invalid_argument("too few lines for " + std::to_string(options_.symbols) +
                                " symbols");
  if (body_lines < 1) throw std::invalid_argument("too few lines");

  body_.reserve(static_cast<std::size_t>(body_lines));
  label_line_.reserve(static_cast<std::size_t>(labels_));
  int pc = kOrigin, block = 0, placed = 0, comments = 0;
  for (int i = 0; i < body_lines; ++i) {
    Line line;
    bool label_due = placed < labels_ && static_cast<long long>(i) * labels_ >=
                                             static_cast<long long>(placed) * body_lines;
    if (pc + 3 > kBlockEnd) {
      line.kind = Kind::origin;
      pc = kOrigin;
      ++block;
    } else if (label_due && random_.percent(12)) {
      line.kind = Kind::label_only;
    } else if (options_.data_percent > 0 && random_.percent(options_.data_percent)) {
      line.kind = Kind::data;
      line.operand = any_label();
      line.comment = random_.below(5);  // which of the forms
    } else if (!label_due && i % 25 == 12) {
      line.kind = Kind::comment;
      line.comment = comments++;
    } else {
      line.kind = Kind::instruction;
      choose_instruction(line);
      if (random_.percent(15)) line.comment = comments++;
    }
    if (label_due && (line.kind == Kind::instruction || line.kind == Kind::label_only ||
                      line.kind == Kind::data)) {
      line.label = placed++;
      label_line_.push_back(i);
    }
    line.address = pc;
    line.block = block;
    line.last_label = placed - 1;
    if (line.kind == Kind::instruction) pc += length_of(line.mode);
    if (line.kind == Kind::data) pc += kDataLength;
    body_.push_back(line);
  }
  if (placed != labels_) throw std::logic_error("not every label found a line");
  resolve_branches();
  return render();
}

std::string Generator::term_text(const Operand& operand) const {
  char buf[32];
  std::string text;
  if (operand.select != 0) text += operand.select;
  switch (operand.term) {
    case Term::none: break;
    case Term::hex2:
      std::snprintf(buf, sizeof buf, "$%02X", operand.value);
      text += buf;
      break;
    case Term::hex4:
      std::snprintf(buf, sizeof buf, "$%04X", operand.value);
      text += buf;
      break;
    case Term::decimal: text += std::to_string(operand.value); break;
    case Term::label: text += label_name(operand.value); break;
    case Term::equate: text += kEquateTable[static_cast<std::size_t>(operand.value)].name; break;
    case Term::star: text += '*'; break;
  }
  return text;
}

std::string Generator::operand_text(const Line& line) const {
  bool lower = options_.syntax != Syntax::tavro;
  std::string x = lower ? "x" : "X", y = lower ? "y" : "Y";
  std::string v = term_text(line.operand);
  switch (line.mode) {
    case Mode::implied: return {};
    case Mode::accumulator:
      // acme and xa take the accumulator form without an operand.
      return options_.syntax == Syntax::acme || options_.syntax == Syntax::xa ? std::string{}
                                                                              : (lower ? "a" : "A");
    case Mode::immediate: return "#" + v;
    case Mode::absolute:
    case Mode::relative: return v;
    case Mode::absolute_x:
    case Mode::zeropage_x: return v + "," + x;
    case Mode::absolute_y:
    case Mode::zeropage_y: return v + "," + y;
    case Mode::indirect: return "(" + v + ")";
    case Mode::indirect_x: return "(" + v + "," + x + ")";
    case Mode::indirect_y: return "(" + v + ")," + y;
  }
  return {};
}

std::string Generator::statement_text(const Line& line) const {
  std::string text;
  for (const char* c = line.mnemonic; *c; ++c)
    text += options_.syntax == Syntax::tavro ? *c : static_cast<char>(*c - 'A' + 'a');
  std::string operand = operand_text(line);
  if (!operand.empty()) text += " " + operand;
  return text;
}

// Four bytes in one of five forms, with expressions over a label.
std::string Generator::data_text(const Line& line) const {
  std::string target = label_name(line.operand.value);
  switch (line.comment) {
    case 0: return "!BYTE $01, 2, %11, 'A'";
    case 1: return "!WORD " + target + ", " + target + "+1";
    case 2: return "!TEXT \"ABC\", 0";
    case 3: return "!PET \"ab\", <" + target + "+1, >" + target + "-1";
    default: return "!BY <" + target + "+1, >" + target + "+1, 'z'-'a', -1";
  }
}

std::string Generator::render() const {
  const Syntax syntax = options_.syntax;
  const bool tavro = syntax == Syntax::tavro;
  std::string out;
  out.reserve(static_cast<std::size_t>(options_.lines) * 32);
  auto line_out = [&](std::string_view text) {
    out += text;
    out += '\n';
  };
  // The editor's layout: labels from column 1, everything else from column 10.
  auto with_label = [&](const std::string& label, const std::string& rest) {
    std::string text = label;
    if (tavro) {
      text.resize(text.size() < 9 ? 9 : text.size() + 1, ' ');
    } else {
      if (syntax == Syntax::ca65 && !label.empty()) text += ':';
      if (!rest.empty()) text += '\t';
    }
    return text + rest;
  };
  char buf[64];
  std::snprintf(buf, sizeof buf, "$%04X", kOrigin);
  const std::string origin = buf;

  // No colon in it: xa reads one even in a comment.
  line_out("; benchmark program of " + std::to_string(options_.lines) + " lines, " +
           std::to_string(options_.symbols) + " symbols, every addressing mode");
  for (const Equate& e : kEquateTable) {
    Operand value{e.written, e.value, 0};
    std::string rest = "= " + term_text(value);
    line_out(tavro ? with_label(e.name, rest) : std::string(e.name) + " " + rest);
  }
  auto origin_line = [&] {
    if (syntax == Syntax::ca65) line_out("\t.org " + origin);
    else line_out(with_label("", "* = " + origin));
  };
  origin_line();
  bool nested = false;  // 64tass: inside a block that reuses addresses
  for (const Line& line : body_) {
    std::string label = line.label >= 0 ? label_name(line.label) : std::string{};
    switch (line.kind) {
      case Kind::comment: line_out("; ---- part " + std::to_string(line.comment) + " ----"); break;
      case Kind::origin:
        // 64tass would overwrite the earlier block: it relocates the later
        // blocks instead, so its output runs on as ours does (past 64 KiB
        // with -X). acme cannot write more than 64 KiB: its later blocks
        // overlay the first, which costs it the same assembly work.
        if (syntax == Syntax::tass64) {
          line_out(nested ? "\t.here\n\t.logical " + origin : "\t.logical " + origin);
          nested = true;
        } else if (syntax == Syntax::acme) {
          line_out("\t* = " + origin + ", overlay");
        } else {
          origin_line();
        }
        break;
      case Kind::label_only: line_out(tavro ? label : with_label(label, "")); break;
      case Kind::data: line_out(with_label(label, data_text(line))); break;
      case Kind::instruction: {
        std::string text = with_label(label, statement_text(line));
        if (line.comment >= 0) text += " ; step " + std::to_string(line.comment);
        line_out(text);
        break;
      }
    }
  }
  if (nested) line_out("\t.here");
  return out;
}

}  // namespace

bool parse_syntax(const std::string& name, Syntax& syntax) {
  if (name == "tavro") syntax = Syntax::tavro;
  else if (name == "ca65") syntax = Syntax::ca65;
  else if (name == "64tass") syntax = Syntax::tass64;
  else if (name == "acme") syntax = Syntax::acme;
  else if (name == "xa") syntax = Syntax::xa;
  else return false;
  return true;
}

std::string generate_source(const GenOptions& options) { return Generator(options).run(); }

}  // namespace tavro::bench
