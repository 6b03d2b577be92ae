#include "assembler/line_assembler.h"

#include <array>

#include "assembler/expression.h"
#include "assembler/messages.h"
#include "assembler/modes.h"
#include "assembler/operand_parser.h"
#include "assembler/symbols.h"
#include "text/first_word.h"

namespace tavro::assembler {

namespace {

using text::FIRSTWORD;

class LineRun {
 public:
  LineRun(State& state, LineSplit& split, ByteSink& sink, Reporter& reporter)
      : s_(state), sink_(sink), reporter_(reporter), parts_(split) {}

  [[nodiscard]] i16 run();

 private:
  // Errors are the exception: their paths stay out of the way of the
  // lines that assemble.
  // A counted error: ERRORMESSAGE is set to `message`; in the passes the
  // report line and `printed` are shown.
  [[nodiscard, gnu::cold, gnu::noinline]] i16 fail(std::string_view message,
                                                   std::string_view printed);
  [[nodiscard, gnu::cold, gnu::noinline]] i16 fail_error(std::string_view message) {
    return fail(message, std::string(msg::kErrorPrefix) + std::string(message));
  }
  // An unresolved value in the second pass: the message GETVALUE left,
  // printed as it stands.
  [[nodiscard, gnu::cold, gnu::noinline]] i16 fail_unresolved() {
    std::string message = s_.ERRORMESSAGE;
    return fail(message, message);
  }
  void report(std::string_view printed, std::string_view message);
  [[nodiscard]] i16 registered(i16 code) {
    return code == kRegistered ? kAccepted : not_registered(code);
  }
  [[nodiscard, gnu::cold, gnu::noinline]] i16 not_registered(i16 code);
  [[nodiscard, gnu::noinline]] i16 check_origin(const Value& v);
  [[nodiscard, gnu::noinline]] i16 check_equate(const Value& v);
  [[nodiscard]] i16 check_label_address();
  [[nodiscard]] i16 emit(const INSTRUCTIONTYPE& entry, std::string_view VALUES);
  // Checks an operand value in the second pass; kAccepted when it may be
  // emitted. `limit` is the first value that does not fit.
  [[nodiscard]] i16 check_operand(const Value& v, i32 limit);

  State& s_;
  ByteSink& sink_;
  Reporter& reporter_;
  LineSplit& parts_;
};

i16 LineRun::fail(std::string_view message, std::string_view printed) {
  // Either text may be a view into ERRORMESSAGE, which is about to be
  // assigned: copy both first.
  std::string text(message), shown(printed);
  s_.ERRORMESSAGE = text;
  s_.ERRORCOUNT += 1;
  report(shown, text);
  return kRejected;
}

void LineRun::report(std::string_view printed, std::string_view message) {
  if (s_.PASS == 0) return;
  reporter_.print(report_line(s_.LINES, parts_.label, parts_.word, parts_.operand));
  reporter_.print(printed);
  reporter_.error(s_.LINES, message);
}

i16 LineRun::not_registered(i16 code) {
  if (code == kDuplicate) {
    s_.ERRORCOUNT += 1;
    report(msg::kDuplicateLabel, msg::kDuplicateLabel.substr(msg::kErrorPrefix.size()));
    return kRejected;
  }
  if (code == kTableFull) {
    s_.ERRORCOUNT += 1;
    report(msg::kTooManyLabels, msg::kTooManyLabels.substr(msg::kErrorPrefix.size()));
    return kRejected;
  }
  return kAccepted;
}

// The origin is set in every pass. An origin past memory is refused in
// every pass, so that PC never leaves 0 to 65536. An origin that was
// unresolved in the first pass placed everything after it at a wrong
// address: say so.
i16 LineRun::check_origin(const Value& v) {
  if (v.fault == Fault::out_of_range || v.number < 0 || v.number >= kAddressLimit)
    return fail_error(msg::kOriginRange);
  if (s_.PASS == 1 && v.fault == Fault::unresolved) s_.forward_origins.insert(s_.LINES);
  if (s_.PASS != 2) return kAccepted;
  if (v.fault == Fault::unresolved) return fail_unresolved();
  if (s_.forward_origins.count(s_.LINES)) return fail_error(msg::kForwardOrigin);
  return kAccepted;
}

// Equates are defined in the first pass only; the second pass makes sure
// the value that was entered is the value the line really has.
i16 LineRun::check_equate(const Value& v) {
  i32 index = s_.symbols.find(parts_.label);
  if (index == 0) return kAccepted;
  const auto& entry = s_.symbols.LABELS[static_cast<std::size_t>(index)];
  if (entry.line != s_.LINES) return kAccepted;
  const Value& entered = entry.POSS;
  if (v.fault == Fault::unresolved) return fail_unresolved();
  if (entered.fault == Fault::unresolved) return fail_error(msg::kForwardEquate);
  if (v.fault == Fault::out_of_range) return fail_error(msg::kWordRange);
  if (entered.number != v.number) return fail_error(msg::kPhase);
  return kAccepted;
}

i16 LineRun::check_label_address() {
  // The second pass changes no entry, so the one the first pass made for
  // this line is still the one a search would find.
  i32 index = parts_.symbol != 0 ? parts_.symbol : s_.symbols.find(parts_.label);
  if (index == 0) return kAccepted;
  const auto& entry = s_.symbols.LABELS[static_cast<std::size_t>(index)];
  if (entry.line != s_.LINES) return kAccepted;
  if (entry.POSS.number != s_.PC) return fail_error(msg::kPhase);
  return kAccepted;
}

i16 LineRun::check_operand(const Value& v, i32 limit) {
  if (s_.PASS != 2) return kAccepted;
  if (v.fault == Fault::none && v.number < limit) [[likely]]
    return kAccepted;
  if (v.fault == Fault::unresolved) return fail_unresolved();
  return fail_error(limit == 256 ? msg::kByteRange : msg::kWordRange);
}

i16 LineRun::emit(const INSTRUCTIONTYPE& entry, std::string_view VALUES) {
  int length = operand_bytes(entry.MODE);
  // Written so that no PC can overflow it: the last byte must lie below $10000.
  if (s_.PC < 0 || s_.PC >= kAddressLimit - (length < 0 ? 0 : length))
    return fail_error(msg::kPastMemory);

  std::array<u8, 3> bytes{static_cast<u8>(entry.OPCODE), 0, 0};
  if (length > 0) {
    Value v = GETVALUE(s_, VALUES);
    i16 checked = kAccepted;
    if (entry.MODE == RELATIVE) {
      checked = check_operand(v, kAddressLimit);
      i32 offset = v.number - (s_.PC + 2);
      if (checked == kAccepted && s_.PASS == 2 && (offset < -128 || offset > 127))
        checked = fail_error(msg::kBranchRange);
      bytes[1] = static_cast<u8>(offset & 255);
    } else {
      checked = check_operand(v, length == 1 ? 256 : kAddressLimit);
      bytes[1] = static_cast<u8>(v.number & 255);
      bytes[2] = static_cast<u8>((v.number >> 8) & 255);
    }
    if (checked != kAccepted) return checked;
  }
  // Byte i goes to PC + i, in the object file as in the client; POSS
  // counts every byte tried, the one that failed too.
  auto count = static_cast<std::size_t>(length < 0 ? 1 : 1 + length);
  std::size_t delivered = sink_.put_run(s_.PC, std::span<const u8>(bytes.data(), count));
  s_.POSS += static_cast<i32>(delivered < count ? delivered + 1 : count);
  if (delivered < count) return fail_error(sink_.failure());
  if (s_.PASS == 2) reporter_.emitted(s_.LINES, s_.PC, std::span<const u8>(bytes.data(), count));
  if (length >= 0) s_.PC += static_cast<i32>(count);
  return kAccepted;
}

i16 LineRun::run() {
  switch (parts_.kind) {
    case LineSplit::Kind::nothing: return kAccepted;
    // Shown like every other counted error, so that the assembly screen's
    // error count and its list of errors agree.
    case LineSplit::Kind::illegal_pseudo_op: return fail_error(msg::kIllegalPseudoOp);
    case LineSplit::Kind::illegal_mnemonic: return fail_error(msg::kIllegalMnemonic);
    case LineSplit::Kind::statement: break;
  }
  s_.ERRORMESSAGE.clear();

  const OperandView& operand = parts_.parsed;
  i16 result = kAccepted;
  if (operand.MODE < 1) result = fail_error(operand.error);

  const INSTRUCTIONTYPE* entry = nullptr;
  if (parts_.equate) {
    if (s_.PASS == 1 || parts_.origin) {
      Value v = GETVALUE(s_, parts_.operand);
      if (parts_.origin && check_origin(v) != kAccepted) return kRejected;
      if (registered(REGISTERLABEL(s_, parts_.label, v)) != kAccepted) return kRejected;
    } else if (s_.PASS == 2) {
      if (check_equate(GETVALUE(s_, parts_.operand)) != kAccepted) return kRejected;
    }
  } else if (!parts_.word.empty()) {
    if (parts_.entry == 0) return fail(msg::kModeNotAvailable, msg::kModeNotAvailableReport);
    entry = &s_.machine.OPCODES[static_cast<std::size_t>(parts_.entry)];
  }

  if (!parts_.label.empty() && !parts_.equate) {
    if (s_.PASS == 1) {
      i32 before = s_.symbols.NUMLABELS;
      if (registered(REGISTERLABEL(s_, parts_.label, Value{s_.PC})) != kAccepted) return kRejected;
      if (s_.symbols.NUMLABELS != before) parts_.symbol = s_.symbols.NUMLABELS;
    }
    if (s_.PASS == 2 && !parts_.origin && check_label_address() != kAccepted) return kRejected;
  }

  if (entry == nullptr || !parts_.after_equals || s_.PASS == 0) return result;
  i16 emitted = emit(*entry, operand.VALUES);
  return emitted != kAccepted ? emitted : result;
}

}  // namespace

std::string report_line(i32 LINES, std::string_view label, std::string_view word,
                        std::string_view operand) {
  std::string digits = std::to_string(LINES);
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string text = digits.substr(digits.size() - 5);
  text += ' ';
  msg::append_visible(text, label);
  text += ' ';
  msg::append_visible(text, word);
  text += ' ';
  msg::append_visible(text, operand);
  return text;
}

void split_line(const OpcodeTable& machine, std::string_view line, LineSplit& out,
                std::string& values_store, std::string& error_store) {
  out.kind = LineSplit::Kind::nothing;
  std::string_view rest = line;
  std::string_view first = FIRSTWORD(rest);
  if (first.empty() || first[0] == ';') return;

  std::string_view label, word;
  i16 mnemonic = first.size() >= 2 ? machine.mnemonic(mnemonic_code(first)) : i16{0};
  // A splitting error's report line shows the words as far as they were taken.
  out.word = {};
  if (mnemonic != 0) {
    word = first;
  } else {
    label = first;
    // Upper case changes nothing below 'A': no case rule is needed here.
    if (static_cast<unsigned char>(first[0]) < 'A' && first[0] != '*') {
      out.kind = LineSplit::Kind::illegal_pseudo_op;
      out.label = label;
      out.operand = rest;
      return;
    }
    word = FIRSTWORD(rest);
    if (!word.empty()) {
      mnemonic = machine.mnemonic(mnemonic_code(word));
      if (mnemonic == 0 && word != "=") {
        out.kind = LineSplit::Kind::illegal_mnemonic;
        out.label = label;
        out.word = word;
        out.operand = rest;
        return;
      }
    }
  }
  out.kind = LineSplit::Kind::statement;
  out.label = label;
  out.word = word;
  out.operand = rest;
  out.equate = word.size() == 1 && word[0] == '=';
  out.origin = label.size() == 1 && label[0] == '*';
  out.after_equals = word > "=";
  out.parsed = parse_operand(rest, values_store, error_store);
  // A number with characters that are not its digits is an operand error,
  // found here so that the editor's check and both passes see it.
  if (out.parsed.MODE >= 1) {
    if (std::string_view bad = expression::malformed_number(out.parsed.VALUES); !bad.empty()) {
      error_store.assign(msg::kBadNumber.head);
      error_store += '`';
      msg::append_visible(error_store, bad);
      error_store += msg::kBadNumber.tail;
      out.parsed.MODE = BAD;
      out.parsed.error = error_store;
    }
  }
  out.symbol = 0;
  i16 index = 0;
  if (!out.equate && !word.empty()) {
    i16 mode = out.parsed.MODE;
    index = machine.entry(mnemonic, mode);
    if (index == 0 && mode == ABSOLUTE) index = machine.entry(mnemonic, RELATIVE);
    // Where a mnemonic has only the zero-page indexed form (STX $10,Y), take it.
    if (index == 0 && mode == ABSOLUTEX) index = machine.entry(mnemonic, ZEROPAGEX);
    if (index == 0 && mode == ABSOLUTEY) index = machine.entry(mnemonic, ZEROPAGEY);
  }
  out.entry = index;
}

i16 assemble_split(State& state, LineSplit& split, ByteSink& sink, Reporter& reporter) {
  return LineRun(state, split, sink, reporter).run();
}

i16 ASSEMBLELINE(State& state, std::string_view line, ByteSink& sink, Reporter& reporter) {
  LineSplit split;
  std::string values_store, error_store;
  split_line(state.machine, line, split, values_store, error_store);
  return assemble_split(state, split, sink, reporter);
}

i16 check_line(State& state, std::string_view line) {
  NullSink sink;
  NullReporter reporter;
  return ASSEMBLELINE(state, line, sink, reporter);
}

}  // namespace tavro::assembler
