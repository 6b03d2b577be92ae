// ASSEMBLELINE: one source line split into label, instruction word and
// operand, judged, and (in the passes) defined and emitted.
#pragma once

#include <string>
#include <string_view>

#include "assembler/byte_sink.h"
#include "assembler/data_statements.h"
#include "assembler/operand_parser.h"
#include "assembler/reporter.h"
#include "assembler/state.h"

namespace tavro::assembler {

// Results of ASSEMBLELINE.
inline constexpr i16 kAccepted = 0;
inline constexpr i16 kRejected = -1;

// For the editor's check (pass 0), which neither emits nor prints.
class NullSink final : public ByteSink {
 public:
  bool put(i32, u8) override { return true; }
};
class NullReporter final : public Reporter {
 public:
  void print(std::string_view) override {}
};

// The report line: the line number in five digits, the label, the
// instruction word and the operand text, each after one blank.
std::string report_line(i32 LINES, std::string_view label, std::string_view word,
                        std::string_view operand);

// Where a statement from an include or a macro came from, printed after
// its error: "  in inc.a:3 from main.a:10".
std::string place_line(const State& state);

[[nodiscard]] i16 ASSEMBLELINE(State& state, std::string_view line, ByteSink& sink,
                               Reporter& reporter);

// The editor's form: pass 0 output goes nowhere.
[[nodiscard]] i16 check_line(State& state, std::string_view line);

// ASSEMBLELINE in two steps. What the first step finds depends on nothing
// but the line's text and the opcode table, never on the pass or the
// symbols, so the passes of one assembly can split each line once.
struct LineSplit {
  enum class Kind : u8 {
    nothing,            // blank or a comment: accepted, nothing changes
    illegal_pseudo_op,  // the splitting errors
    illegal_mnemonic,
    statement,
  };
  Kind kind = Kind::nothing;
  // The pieces of the line, also for a splitting error (as far as taken).
  std::string_view label, word, operand;
  // The rest holds for a statement only.
  bool equate = false;               // the word is "="
  bool origin = false;               // the label is "*"
  bool after_equals = false;         // the word sorts after "=": a mnemonic that emits
  OperandView parsed;                // the operand through the state machine
  PseudoOp pseudo = PseudoOp::none;  // the word is a "!" statement
  // The values are read by the expression reader: the machine refused the
  // operand, and it is an expression with operators.
  bool expression = false;
  // The operand has a fault the machine does not know (a bad number, an
  // operator without its value): said once, in parsed.error, and nothing
  // else happens.
  bool faulty = false;
  bool reassign = false;  // "!set NAME = value": an equate that may change the value
  bool zone = false;      // "!zone" / "!zn": a new zone for local labels from here on
  // ACME's size postfix: "LDA+1" / "LDA+2" (the operand's size), "NAME+2 = v"
  // (the size every operand that uses NAME takes); 0 without one.
  u8 force = 0;
  // The modifiers of an origin: "* = v, overlay" (no warning where it starts
  // inside another segment), "* = v, invisible" (other segments may run into it).
  bool overlay = false;
  bool invisible = false;
  // The opcode table entry for the word and the operand's mode, 0 when the
  // mnemonic has no such mode (or the word is "=" or missing).
  i16 entry = 0;
  // Filled in by the first pass: the symbol table entry the line's label
  // made, 0 if it made none. Later passes find it there without a search.
  i32 symbol = 0;
};

// ACME's size postfix at the end of a word ("LDA+2", "NAME+1"): 1 to 3, 0
// without one.
u8 postfix_of(std::string_view word);

// The line with its tabs outside quotes turned into blanks, so that tabs
// separate the fields as blanks do; the line itself when it has none.
std::string_view blanks_for_tabs(std::string_view line, std::string& store);

// The views in `out` point into `line` and the two stores (see parse_operand).
void split_line(const OpcodeTable& machine, std::string_view line, LineSplit& out,
                std::string& values_store, std::string& error_store);
[[nodiscard]] i16 assemble_split(State& state, LineSplit& split, ByteSink& sink,
                                 Reporter& reporter);

}  // namespace tavro::assembler
