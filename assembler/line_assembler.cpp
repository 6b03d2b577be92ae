#include "assembler/line_assembler.h"

#include <array>
#include <cstring>

#include "assembler/expression.h"
#include "assembler/expression_operand.h"
#include "assembler/expression_reader.h"
#include "assembler/messages.h"
#include "assembler/modes.h"
#include "assembler/operand_parser.h"
#include "assembler/scopes.h"
#include "assembler/source_stream.h"
#include "assembler/symbols.h"
#include "text/ascii.h"
#include "text/first_word.h"

namespace tavro::assembler {

namespace {

using text::FIRSTWORD;

// Segments a pass keeps for the overlap warnings, at most.
constexpr std::size_t kSegmentsKept = 256;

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
  // An equate's symbol: a new one, the same value again, or a duplicate.
  [[nodiscard]] i16 define(const Value& v);
  // "!set": the symbol takes the value in every pass.
  [[nodiscard, gnu::noinline]] i16 reassign();
  // "NAME+2 = v": the symbol's users take that size.
  [[nodiscard, gnu::noinline]] i16 give_force();
  [[nodiscard]] i16 equate();
  void enter_global() {
    s_.scopes.global = parts_.symbol != 0 ? parts_.symbol : s_.symbols.find(key_);
  }
  [[nodiscard]] i16 emit(const INSTRUCTIONTYPE& entry, std::string_view VALUES);
  // The value of an operand or of the text after "=", by the reader the
  // split chose; `error` says why an expression has none.
  Value value_of(std::string_view text, std::string_view& error) {
    if (!parts_.expression) [[likely]] {
      Value v = GETVALUE(s_, text);
      // One term past 65535 (X = $80000000): its whole 64-bit value, checked
      // where it is used.
      if (v.fault != Fault::out_of_range) [[likely]]
        return v;
    }
    return expression_value(text, error);
  }
  [[gnu::noinline]] Value expression_value(std::string_view text, std::string_view& error);
  // The zero-page form for an absolute one, or null: while !ZEROPAGE ON
  // holds and the value is known in the first pass and fits a byte; the
  // second pass follows the first.
  [[gnu::noinline]] const INSTRUCTIONTYPE* zero_page_form(const INSTRUCTIONTYPE& entry,
                                                          const Value& v);
  [[nodiscard, gnu::noinline]] i16 statement();  // a "!" statement
  [[nodiscard]] i16 put_data();
  [[nodiscard, gnu::noinline]] i16 said();  // !WARN, !ERROR, !SERIOUS
  // !CONVTAB, !XOR, !INITMEM: settings of the output from here on.
  [[nodiscard, gnu::noinline]] i16 setting();
  [[nodiscard]] i16 convtab();
  // A byte value (-128 to 255) for a setting; `known` says whether the
  // first pass must know it.
  [[nodiscard]] i16 setting_byte(u8& byte, bool known);
  // A warning of the second pass, shown as !WARN's are.
  [[gnu::cold, gnu::noinline]] void warn(std::string_view text);
  // A new segment at `start` (an origin): the warning where it starts
  // inside another one, and where the next one above it begins.
  [[gnu::noinline]] void begin_segment(i32 start);
  // After bytes were put out: the warning where they ran into the next
  // segment.
  void reached_segment() {
    if (s_.PC > s_.segment_limit && !s_.segment_warned) [[unlikely]]
      reached_warning();
  }
  [[gnu::cold, gnu::noinline]] void reached_warning();
  // The size postfixes of the symbols an operand uses, in the first pass.
  [[gnu::noinline]] u8 symbol_force(std::string_view VALUES);
  // The lines of new forms in the editor's check and the equates: out of
  // the way of the instructions that make up most lines.
  [[nodiscard, gnu::noinline]] i16 expression_check(std::string_view text);
  // Checks an operand value in the second pass; kAccepted when it may be
  // emitted. `limit` is the first value that does not fit.
  [[nodiscard]] i16 check_operand(const Value& v, i32 limit);

  State& s_;
  ByteSink& sink_;
  Reporter& reporter_;
  LineSplit& parts_;
  // The label's key in the table (its scope written into it; built in the
  // state's store, which outlives the line).
  std::string_view key_;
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
  i32 line = s_.shown_line != 0 ? s_.shown_line : s_.LINES;
  reporter_.print(report_line(line, parts_.label, parts_.word, parts_.operand));
  reporter_.print(printed);
  if (!s_.place.empty()) reporter_.print(place_line(s_));
  reporter_.error(line, message);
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
  i32 index = s_.symbols.find(key_);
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
  i32 index = parts_.symbol != 0 ? parts_.symbol : s_.symbols.find(key_);
  if (index == 0) return kAccepted;
  const auto& entry = s_.symbols.LABELS[static_cast<std::size_t>(index)];
  if (entry.line != s_.LINES) return kAccepted;
  if (entry.POSS.number != s_.PC) return fail_error(msg::kPhase);
  return kAccepted;
}

i16 LineRun::check_operand(const Value& v, i32 limit) {
  if (s_.PASS != 2) return kAccepted;
  if (v.fault == Fault::none && v.number < limit && v.number >= 0) [[likely]]
    return kAccepted;
  if (v.fault == Fault::unresolved) return fail_unresolved();
  return fail_error(limit == 256 ? msg::kByteRange : msg::kWordRange);
}

Value LineRun::expression_value(std::string_view text, std::string_view& error) {
  Reading r = read_expression(s_, text, s_.PASS == 0 ? Symbols::absent : Symbols::table);
  error = r.error;
  return r.value;
}

u8 LineRun::symbol_force(std::string_view VALUES) {
  return read_expression(s_, VALUES, Symbols::table).force;
}

const INSTRUCTIONTYPE* LineRun::zero_page_form(const INSTRUCTIONTYPE& entry, const Value& v) {
  if (entry.MODE != ABSOLUTE && entry.MODE != ABSOLUTEX && entry.MODE != ABSOLUTEY) return nullptr;
  if (s_.PASS == 2) {
    if (s_.zeropage_lines.count(s_.LINES) == 0) return nullptr;
  } else {
    // A symbol's size postfix decides before the switch and the value do
    // ("NAME+2 = v": two bytes, "NAME+1 = v": one).
    u8 force = s_.forced_symbols ? symbol_force(parts_.parsed.VALUES) : 0;
    if ((force & 2) != 0) return nullptr;
    if ((force & 1) == 0 && (!s_.zeropage || !v.known() || v.number < 0 || v.number > 255))
      return nullptr;
  }
  i16 index = s_.machine.entry(s_.machine.mnemonic(pack_key(entry.SYM)),
                               static_cast<i16>(entry.MODE + (ZEROPAGE - ABSOLUTE)));
  if (index == 0) return nullptr;
  if (s_.PASS == 1) s_.zeropage_lines.insert(s_.LINES);
  return &s_.machine.OPCODES[static_cast<std::size_t>(index)];
}

i16 LineRun::emit(const INSTRUCTIONTYPE& chosen, std::string_view VALUES) {
  const INSTRUCTIONTYPE* form = &chosen;
  int length = operand_bytes(form->MODE);
  Value v;
  if (length > 0) {
    std::string_view error;
    v = value_of(VALUES, error);
    if (!error.empty()) return fail_error(error);
    // "LDA+2": the two-byte form whatever the value.
    if (length == 2 && parts_.force == 0 &&
        (s_.zeropage || s_.forced_symbols || (s_.PASS == 2 && !s_.zeropage_lines.empty()))) {
      if (const INSTRUCTIONTYPE* zero = zero_page_form(*form, v)) {
        form = zero;
        length = 1;
      }
    }
  }
  const INSTRUCTIONTYPE& entry = *form;
  // Written so that no PC can overflow it: the last byte must lie below $10000.
  if (s_.PC < 0 || s_.PC >= kAddressLimit - (length < 0 ? 0 : length))
    return fail_error(msg::kPastMemory);

  std::array<u8, 3> bytes{static_cast<u8>(entry.OPCODE), 0, 0};
  if (length > 0) {
    i16 checked = kAccepted;
    if (entry.MODE == RELATIVE) {
      checked = check_operand(v, kAddressLimit);
      // Modulo 2^64: an expression may give any 64-bit value, far below PC
      // (out of range then, so the wrapped offset is never emitted).
      auto offset = static_cast<i64>(static_cast<u64>(v.number) - static_cast<u64>(s_.PC + 2));
      if (checked == kAccepted && s_.PASS == 2 && (offset < -128 || offset > 127))
        checked = fail_error(msg::kBranchRange);
      bytes[1] = static_cast<u8>(offset & 255);
    } else if (entry.MODE == IMMEDIATE && v.known() && v.number < 0 && v.number >= -128) {
      // A negative immediate is its byte, as in ACME (#-1 is #$FF).
      bytes[1] = static_cast<u8>(v.number & 255);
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
  if (s_.xor_value != 0) [[unlikely]]
    for (u8& byte : bytes) byte ^= s_.xor_value;
  std::size_t delivered = sink_.put_run(s_.PC, std::span<const u8>(bytes.data(), count));
  s_.POSS += static_cast<i32>(delivered < count ? delivered + 1 : count);
  if (delivered < count) return fail_error(sink_.failure());
  if (s_.PASS == 2)
    reporter_.emitted(s_.shown_line != 0 ? s_.shown_line : s_.LINES, s_.PC,
                      std::span<const u8>(bytes.data(), count));
  if (length >= 0) s_.PC += static_cast<i32>(count);
  reached_segment();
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
  if (parts_.faulty) return fail_error(parts_.parsed.error);

  const OperandView& operand = parts_.parsed;
  i16 result = kAccepted;
  if (operand.MODE < 1) result = fail_error(operand.error);

  const INSTRUCTIONTYPE* entry = nullptr;
  key_ = parts_.label;
  if (!parts_.label.empty() && !parts_.origin)
    key_ = defined_key(s_, s_.scopes, parts_.label, s_.scopes.key);
  if (parts_.equate) {
    if (equate() != kAccepted) return kRejected;
  } else if (parts_.pseudo != PseudoOp::none || parts_.zone) {
    // The statement runs once the label has its address.
  } else if (!parts_.word.empty()) {
    if (parts_.entry == 0) return fail(msg::kModeNotAvailable, msg::kModeNotAvailableReport);
    entry = &s_.machine.OPCODES[static_cast<std::size_t>(parts_.entry)];
  }

  if (!parts_.label.empty() && !parts_.equate) {
    // A global label starts a new scope for cheap locals (an equate does
    // not), in both passes alike, a faulty line too.
    if (s_.PASS == 1) {
      i32 before = s_.symbols.NUMLABELS;
      i16 code = REGISTERLABEL(s_, key_, Value{s_.PC});
      if (s_.symbols.NUMLABELS != before) parts_.symbol = s_.symbols.NUMLABELS;
      if (is_global_label(parts_.label)) enter_global();
      if (registered(code) != kAccepted) return kRejected;
    } else if (s_.PASS == 2) {
      if (is_global_label(parts_.label)) enter_global();
      if (!parts_.origin && check_label_address() != kAccepted) return kRejected;
    }
  }

  if (parts_.pseudo != PseudoOp::none) return statement();
  if (parts_.zone) {
    open_zone(s_);
    return kAccepted;
  }
  if (entry == nullptr || !parts_.after_equals) return result;
  if (s_.PASS == 0) {
    // The editor's check: an expression's own faults (a division by zero)
    // show without waiting for an assembly.
    if (parts_.expression && expression_check(operand.VALUES) != kAccepted) return kRejected;
    return result;
  }
  i16 emitted = emit(*entry, operand.VALUES);
  return emitted != kAccepted ? emitted : result;
}

i16 LineRun::equate() {
  // The split lets a label begin with a sign only when it is a run of one.
  if (!parts_.label.empty() && (parts_.label[0] == '-' || parts_.label[0] == '+'))
    return fail_error(msg::kAnonymousValue);
  if (parts_.reassign) return reassign();
  if (s_.PASS == 0 && !parts_.origin) {
    if (parts_.expression) return expression_check(parts_.operand);
    return kAccepted;
  }
  std::string_view error;
  Value v = value_of(parts_.operand, error);
  if (!error.empty()) return fail_error(error);
  if (parts_.origin) {
    if (check_origin(v) != kAccepted) return kRejected;
    if (v.known() && s_.PASS != 0) begin_segment(static_cast<i32>(v.number));  // checked above
    return registered(REGISTERLABEL(s_, key_, v));
  }
  if (s_.PASS == 1) {
    if (define(v) != kAccepted) return kRejected;
    return parts_.force != 0 ? give_force() : kAccepted;
  }
  // An "=" that repeats a symbol is checked again now that values are
  // known; one that "!set" changes takes each "=" in this pass too, so that
  // the lines after it read the value it gives.
  i32 index = s_.symbols.find(key_);
  if (index != 0) {
    auto& entry = s_.symbols.LABELS[static_cast<std::size_t>(index)];
    if (entry.variable || entry.line != s_.LINES) {
      if (v.fault == Fault::unresolved) return fail_unresolved();
      if (v.known() && entry.POSS.known() && v.number != entry.POSS.number)
        return not_registered(kDuplicate);
      if (entry.variable) entry.POSS = v;
      return kAccepted;
    }
  }
  return check_equate(v);
}

// "=" again with the value the symbol has is no fault; another value is.
// Where either is not known yet the second pass decides.
i16 LineRun::define(const Value& v) {
  i32 index = s_.symbols.find(key_);
  if (index == 0) return registered(REGISTERLABEL(s_, key_, v));
  Value& held = s_.symbols.LABELS[static_cast<std::size_t>(index)].POSS;
  if (held.fault == Fault::unresolved) {
    held = v;
    return kAccepted;
  }
  if (v.fault == Fault::unresolved || (held.known() && v.known() && held.number == v.number))
    return kAccepted;
  return not_registered(kDuplicate);
}

i16 LineRun::reassign() {
  if (s_.PASS == 0) return parts_.expression ? expression_check(parts_.operand) : kAccepted;
  std::string_view error;
  Value v = value_of(parts_.operand, error);
  if (!error.empty()) return fail_error(error);
  i32 index = s_.symbols.find(key_);
  if (index == 0) {
    if (registered(REGISTERLABEL(s_, key_, v)) != kAccepted) return kRejected;
    index = s_.symbols.NUMLABELS;
  }
  auto& entry = s_.symbols.LABELS[static_cast<std::size_t>(index)];
  entry.POSS = v;
  entry.variable = true;
  return parts_.force != 0 ? give_force() : kAccepted;
}

i16 LineRun::give_force() {
  i32 index = s_.symbols.find(key_);
  if (index == 0) return kAccepted;
  s_.symbols.LABELS[static_cast<std::size_t>(index)].force = parts_.force;
  s_.forced_symbols = true;
  return kAccepted;
}

i16 LineRun::expression_check(std::string_view text) {
  std::string_view error;
  (void)value_of(text, error);
  return error.empty() ? kAccepted : fail_error(error);
}

i16 LineRun::statement() {
  if (parts_.pseudo == PseudoOp::zeropage) {
    int on = zeropage_switch(parts_.operand);
    if (on < 0) return fail_error(msg::kZeroPageSwitch);
    if (s_.PASS != 0) s_.zeropage = on == 1;
    return kAccepted;
  }
  switch (parts_.pseudo) {
    case PseudoOp::cpu:
      return cpu_is_6502(parts_.operand) ? kAccepted : fail_error(msg::kOnlyCpu6502);
    case PseudoOp::convtab:
    case PseudoOp::xorr:
    case PseudoOp::initmem:
    case PseudoOp::address: return setting();
    case PseudoOp::warn:
    case PseudoOp::error:
    case PseudoOp::serious: return said();
    case PseudoOp::to:
    case PseudoOp::symbol_list: {
      bool to = parts_.pseudo == PseudoOp::to;
      FileOperand file = file_operand(parts_.operand, to);
      if (!file.error.empty()) return fail_error(file.error);
      if (s_.PASS == 0) return kAccepted;
      if (to) {
        s_.output_file = file.name;
        s_.output_plain = file.plain;
      } else {
        s_.symbol_list = file.name;
      }
      return kAccepted;
    }
    default: break;
  }
  s_.data.clear();
  DataResult built = build_data(s_, parts_.pseudo, parts_.operand, s_.data);
  if (built.unresolved) return fail_unresolved();
  if (!built.error.empty()) return fail_error(built.error);
  // As with an origin: a size the first pass did not know placed
  // everything after it at a wrong address.
  if (s_.PASS == 1 && built.size_unresolved) s_.forward_sizes.insert(s_.LINES);
  if (s_.PASS == 2 && s_.forward_sizes.count(s_.LINES)) return fail_error(msg::kForwardSize);
  if (s_.PASS == 0) return kAccepted;
  return put_data();
}

// !WARN prints its text in the second pass and goes on; !ERROR counts an
// error and goes on; !SERIOUS counts one and stops the pass.
i16 LineRun::said() {
  std::string text;
  DataResult built = message_text(s_, parts_.operand, text);
  if (built.unresolved) return fail_unresolved();
  if (!built.error.empty()) return fail_error(built.error);
  if (s_.PASS == 0) return kAccepted;
  if (parts_.pseudo == PseudoOp::warn) {
    if (s_.PASS == 2) {
      // In a stream of statements LINES counts statements: name the line.
      i32 line = s_.shown_line != 0 ? s_.shown_line : s_.LINES;
      reporter_.print(report_line(line, parts_.label, parts_.word, parts_.operand));
      reporter_.print(std::string(msg::kWarningPrefix) + std::string(msg::kWarnShown) + text);
      reporter_.warning(line, std::string(msg::kWarnShown) + text);
    }
    return kAccepted;
  }
  bool serious = parts_.pseudo == PseudoOp::serious;
  i16 result = fail_error(std::string(serious ? msg::kSeriousShown : msg::kErrorShown) + text);
  return serious ? result : kAccepted;
}

i16 LineRun::put_data() {
  const std::vector<u8>& bytes = s_.data;
  const auto count = static_cast<i32>(bytes.size());
  if (s_.PC < 0 || s_.PC > kAddressLimit - count) return fail_error(msg::kPastMemory);
  if (count == 0) return kAccepted;
  // !SKIP leaves its bytes as they are, as ACME's does.
  if (s_.xor_value != 0 && parts_.pseudo != PseudoOp::skip) [[unlikely]]
    for (u8& byte : s_.data) byte ^= s_.xor_value;
  std::size_t delivered = sink_.put_run(s_.PC, bytes);
  s_.POSS += static_cast<i32>(delivered < bytes.size() ? delivered + 1 : bytes.size());
  if (delivered < bytes.size()) return fail_error(sink_.failure());
  if (s_.PASS == 2) reporter_.emitted(s_.shown_line != 0 ? s_.shown_line : s_.LINES, s_.PC, bytes);
  s_.PC += count;
  reached_segment();
  return kAccepted;
}

i16 LineRun::setting_byte(u8& byte, bool known) {
  Reading r = read_expression(s_, parts_.operand, s_.PASS == 0 ? Symbols::absent : Symbols::table);
  if (r.error.empty() && text::trim_blanks(parts_.operand.substr(r.end)).size() != 0)
    r.error = msg::kCommaExpected;
  if (!r.error.empty()) return fail_error(r.error);
  const Value& v = r.value;
  if (v.fault == Fault::unresolved) {
    if (s_.PASS == 2 || (known && s_.PASS == 1))
      return known ? fail_error(msg::kValueNotDefined) : fail_unresolved();
    byte = 0;
    return kAccepted;
  }
  if (v.fault != Fault::none || v.number < -128 || v.number > 255)
    return fail_error(msg::kDataByteRange);
  byte = static_cast<u8>(v.number & 255);
  return kAccepted;
}

i16 LineRun::convtab() {
  std::array<u8, 256> table{};
  std::string file;
  std::string_view error = convtab_operand(parts_.operand, table, file);
  if (!error.empty()) return fail_error(error);
  if (s_.PASS == 0) return kAccepted;
  if (!file.empty()) {
    // Found as !BINARY finds its file.
    std::string path = file;
    if (!s_.include_dir.empty() && path[0] != '/') path = s_.include_dir + "/" + path;
    platform::ReadResult read;
    if (s_.files != nullptr) read = s_.files->read(path);
    std::string shown = std::string(msg::kCannotReadFile.head) + file +
                        std::string(msg::kCannotReadFile.tail);
    if (!read.bytes) return fail_error(read.error.empty() ? shown : shown + ": " + read.error);
    if (read.bytes->size() != table.size())
      return fail_error(std::string(msg::kConvtabSize.head) + file +
                        std::string(msg::kConvtabSize.tail));
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = static_cast<u8>((*read.bytes)[c]);
  }
  s_.convtab = table;
  return kAccepted;
}

i16 LineRun::setting() {
  u8 byte = 0;
  switch (parts_.pseudo) {
    case PseudoOp::convtab: return convtab();
    case PseudoOp::xorr:
      if (setting_byte(byte, false) != kAccepted) return kRejected;
      if (s_.PASS != 0) s_.xor_value ^= byte;
      return kAccepted;
    case PseudoOp::initmem:
      // As ACME: the first pass decides, and only the first !INITMEM counts.
      if (setting_byte(byte, true) != kAccepted) return kRejected;
      if (s_.PASS == 1 && s_.initmem_line == 0) {
        s_.initmem_line = s_.LINES;
        s_.initmem_value = byte;
        sink_.initmem(byte);
      } else if (s_.PASS == 2 && s_.initmem_line != s_.LINES) {
        warn(msg::kMemoryInitialised);
      }
      return kAccepted;
    default: return kAccepted;  // !ADDRESS
  }
}

void LineRun::warn(std::string_view text) {
  if (s_.PASS != 2) return;
  i32 line = s_.shown_line != 0 ? s_.shown_line : s_.LINES;
  reporter_.print(report_line(line, parts_.label, parts_.word, parts_.operand));
  reporter_.print(std::string(msg::kWarningPrefix) + std::string(text));
  if (!s_.place.empty()) reporter_.print(place_line(s_));
  reporter_.warning(line, text);
}

void LineRun::begin_segment(i32 start) {
  if (!s_.segments.empty() && s_.segments.size() < kSegmentsKept) {
    State::Segment& last = s_.segments.back();
    if (s_.PC > last.end) last.end = s_.PC;
  }
  s_.segment_limit = kAddressLimit;
  bool inside = false;
  for (const State::Segment& other : s_.segments) {
    if (other.invisible || other.end <= other.start) continue;
    if (start >= other.start && start < other.end) inside = true;
    if (other.start > start && other.start < s_.segment_limit) s_.segment_limit = other.start;
  }
  if (inside && !parts_.overlay) warn(msg::kSegmentInside);
  // Loops can make origins without end: the first ones are looked at.
  if (s_.segments.size() < kSegmentsKept) s_.segments.push_back({start, start, parts_.invisible});
  s_.segment_warned = false;
}

void LineRun::reached_warning() {
  s_.segment_warned = true;
  warn(msg::kSegmentReached);
}

}  // namespace

namespace {

// Every line of every pass is looked at: eight characters at a time.
bool has_tab(std::string_view line) {
  namespace w = text::words;
  constexpr std::uint64_t kTabs = 0x0909090909090909ull;
  std::size_t at = 0;
  for (; at + 8 <= line.size(); at += 8)
    if (w::zero_bytes(w::load8(line.data() + at) ^ kTabs) != 0) return true;
  for (; at < line.size(); ++at)
    if (line[at] == '\t') return true;
  return false;
}

}  // namespace

u8 postfix_of(std::string_view word) {
  if (word.size() < 3 || word[word.size() - 2] != '+') return 0;
  char digit = word.back();
  return digit >= '1' && digit <= '3' ? static_cast<u8>(digit - '0') : 0;
}

std::string_view blanks_for_tabs(std::string_view line, std::string& store) {
  if (!has_tab(line)) return line;
  store.assign(line);
  bool quoted = false;
  for (std::size_t i = 0; i < store.size(); ++i) {
    char c = store[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == '\'' && i + 2 < store.size() && store[i + 2] == '\'') i += 2;
    else if (!quoted && c == '\t') store[i] = ' ';
  }
  return store;
}

std::string place_line(const State& state) {
  std::string text = "  in " + state.place;
  if (!state.from.empty()) text += " from " + state.from;
  return text;
}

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

namespace {

// A "*", "<" or ">" after the first term is an operator (a product, a
// comparison, a shift): the one-term reading took the first term and
// dropped the rest.
bool multiplies(std::string_view values) {
  // Operands are short: a loop beats a call.
  std::size_t at = 0;
  while (at < values.size() && (values[at] == '<' || values[at] == '>')) ++at;
  for (++at; at < values.size(); ++at) {
    char c = values[at];
    if (c == '*' || (c | 2) == '>') return true;  // "<" | 2 is ">"
  }
  return false;
}

// A number the one-term reading does not know: "%", "&", "0x" or "0b".
bool foreign_number(std::string_view values) {
  std::size_t at = 0;
  while (at < values.size() && (values[at] == '<' || values[at] == '>')) ++at;
  if (at >= values.size()) return false;
  char c = values[at];
  char next = at + 1 < values.size() ? values[at + 1] : '\0';
  return c == '%' || c == '&' || (c == '0' && (next == 'x' || next == 'b'));
}

// Where the machine refused the operand (or would drop a product), an
// expression with operators may give it its meaning; where it took it, a
// number running into other characters is still a fault.
void read_expressions(LineSplit& out, std::string_view rest) {
  OperandView& parsed = out.parsed;
  std::string_view values = out.equate ? rest : parsed.VALUES;
  // A string without its closing quote is the machine's to report.
  if (parsed.MODE < 1 && parsed.error == msg::kQuoteMissing) return;
  // A string of one character is a value ("A"): the reader knows it.
  bool quoted = values.find('"') != std::string_view::npos;
  // An implied instruction ignores a quoted operand ("NOP \"HI\""), as it
  // always did.
  if (parsed.MODE == IMPLIED && !out.equate) quoted = false;
  if (parsed.MODE >= 1 && !multiplies(values) && !quoted && !foreign_number(values)) {
    // Most operands are symbols: only a number can be a bad one.
    char first = values.empty() ? '\0' : values[0];
    bool number = first == '$' || first == '<' || first == '>' || (first >= '0' && first <= '9');
    if (number && has_bad_number(values)) {
      parsed.MODE = BAD;
      parsed.error = msg::kBadNumber;
      out.faulty = true;
    }
    return;
  }
  if (parsed.MODE >= 1) parsed.error = {};  // "none" below keeps the machine's reading
  ExpressionOperand e = out.equate ? read_expression_value(rest) : read_expression_operand(rest);
  if (e.outcome == ExpressionOperand::Outcome::operand) {
    parsed = OperandView{e.MODE, e.VALUES, {}};
    out.expression = true;
  } else if (e.outcome == ExpressionOperand::Outcome::error) {
    parsed.error = e.error;
    out.faulty = true;
  }
}

bool scoped_label(std::string_view word) {
  NameKind kind = name_kind(word);
  return kind != NameKind::global && kind != NameKind::malformed;
}

// "NAME = v" with or without blanks around the "=" ("NAME=v", "NAME= v",
// "NAME =v", "*=$1000"), as ACME takes them: the name, the "=" and the
// value, pieces of `text`. False when no "=" follows the first word. A
// label with "=" in it could never be referred to, so no line that
// assembled before changes its meaning.
bool equals_form(std::string_view text, std::string_view& name, std::string_view& equals,
                 std::string_view& value) {
  text = text::trim_blanks(text);
  std::size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '=') {
    if (text[end] == '"' || text[end] == '\'') return false;
    ++end;
  }
  std::size_t at = text::words::skip_blanks(text, end);
  if (end == 0 || at >= text.size() || text[at] != '=') return false;
  name = text.substr(0, end);
  equals = text.substr(at, 1);
  value = text::trim_blanks(text.substr(at + 1));
  return true;
}

// The text from `from` to the end of `line`.
std::string_view from_here(std::string_view line, const char* from) {
  return std::string_view(from, static_cast<std::size_t>(line.data() + line.size() - from));
}

// "!zone [title]", "!zn [title]" and "!set NAME = value": true when `first`
// is one of them, with `out` filled in.
bool scope_statement(std::string_view first, std::string_view rest, LineSplit& out,
                     std::string& values_store, std::string& error_store) {
  std::string upper = text::ascii_upper(first);
  bool zone = upper == "!ZONE" || upper == "!ZN";
  bool set = upper == "!SET";
  if (!zone && !set) return false;
  out = LineSplit{};
  out.kind = LineSplit::Kind::statement;
  out.word = first;
  out.operand = rest;
  out.parsed = OperandView{IMPLIED, {}, {}};
  if (zone) {
    out.zone = true;
    return true;
  }
  std::string_view name, equals;
  bool assigns = equals_form(rest, name, equals, rest);
  u8 force = assigns ? postfix_of(name) : 0;
  if (force != 0) name.remove_suffix(2);
  NameKind kind = name_kind(name);
  if (!assigns || rest.empty() || kind == NameKind::malformed) {
    out.faulty = true;
    out.parsed = OperandView{BAD, {}, msg::kSetForm};
    return true;
  }
  out.label = name;
  out.operand = rest;
  out.equate = true;
  out.reassign = true;
  out.force = force;
  out.parsed = parse_operand(rest, values_store, error_store);
  read_expressions(out, rest);
  if (force == 3) {
    out.faulty = true;
    out.parsed = OperandView{BAD, {}, msg::kPostfixNotAvailable};
  }
  return true;
}

}  // namespace

namespace {

// A mnemonic with ACME's size postfix ("LDA+1"): the mnemonic, and the
// postfix in `force`; 0 when the word is none.
i16 postfixed_mnemonic(const OpcodeTable& machine, std::string_view& word, u8& force) {
  u8 postfix = postfix_of(word);
  if (postfix == 0) return 0;
  i16 mnemonic = machine.mnemonic(mnemonic_code(word.substr(0, word.size() - 2)));
  if (mnemonic == 0) return 0;
  word.remove_suffix(2);
  force = postfix;
  return mnemonic;
}

// "* = v, overlay, invisible": the modifiers come off the value. False
// (said in `out`) for a word that is neither.
bool origin_modifiers(LineSplit& out) {
  std::string_view& value = out.operand;
  for (;;) {
    std::size_t comma = value.rfind(',');
    if (comma == std::string_view::npos) return true;
    std::string_view word = text::trim_blanks(value.substr(comma + 1));
    bool letters = !word.empty();
    for (char c : word) letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    if (!letters) return true;
    std::string upper = text::ascii_upper(word);
    if (upper == "OVERLAY") out.overlay = true;
    else if (upper == "INVISIBLE") out.invisible = true;
    else return false;
    value = text::trim_blanks(value.substr(0, comma));
  }
}

// The instruction's form under a size postfix: "+1" the one-byte form,
// "+2" the two-byte one; 0 when the mnemonic has no such form.
i16 forced_entry(const OpcodeTable& machine, i16 mnemonic, i16 mode, u8 force) {
  if (force == 1) {
    if (mode == ABSOLUTE || mode == ABSOLUTEX || mode == ABSOLUTEY)
      mode = static_cast<i16>(mode + (ZEROPAGE - ABSOLUTE));
    else if (mode != IMMEDIATE && mode != INDIRECTX && mode != INDIRECTY) return 0;
  } else if (force != 2 ||
             (mode != ABSOLUTE && mode != ABSOLUTEX && mode != ABSOLUTEY && mode != INDIRECT)) {
    return 0;
  }
  return machine.entry(mnemonic, mode);
}

}  // namespace

void split_line(const OpcodeTable& machine, std::string_view line, LineSplit& out,
                std::string& values_store, std::string& error_store) {
  out.kind = LineSplit::Kind::nothing;
  std::string_view rest = line;
  std::string_view first = FIRSTWORD(rest);
  if (first.empty() || first[0] == ';') return;
  // "!address NAME = v": the definition, which !address leaves as it is on
  // the 6502.
  while (first[0] == '!' && !rest.empty() && pseudo_op(first) == PseudoOp::address) {
    line = rest;
    first = FIRSTWORD(rest);
  }

  std::string_view label, word;
  PseudoOp pseudo = PseudoOp::none;
  u8 force = 0;
  i16 mnemonic = first.size() >= 2 ? machine.mnemonic(mnemonic_code(first)) : i16{0};
  if (mnemonic == 0) mnemonic = postfixed_mnemonic(machine, first, force);
  // A splitting error's report line shows the words as far as they were taken.
  out.word = {};
  if (mnemonic != 0) {
    word = first;
  } else if (first[0] == '!' && (pseudo = pseudo_op(first)) != PseudoOp::none) {
    word = first;
  } else if (first[0] == '!' && scope_statement(first, rest, out, values_store, error_store)) {
    return;
  } else {
    std::string_view value;
    bool assigns = equals_form(from_here(line, first.data()), label, word, value);
    if (!assigns) label = first;
    // "NAME+2 = v": NAME's users take the two-byte form.
    if (assigns && (force = postfix_of(label)) != 0) label.remove_suffix(2);
    // Upper case changes nothing below 'A': no case rule is needed here.
    if (static_cast<unsigned char>(label[0]) < 'A' && label[0] != '*' && !scoped_label(label)) {
      out.kind = LineSplit::Kind::illegal_pseudo_op;
      out.label = label;
      out.operand = assigns ? from_here(line, word.data()) : rest;
      return;
    }
    if (assigns) rest = value;
    else word = FIRSTWORD(rest);
    if (!word.empty() && !assigns) {
      mnemonic = machine.mnemonic(mnemonic_code(word));
      if (mnemonic == 0) mnemonic = postfixed_mnemonic(machine, word, force);
      if (mnemonic == 0 && (pseudo = pseudo_op(word)) == PseudoOp::none) {
        out.kind = LineSplit::Kind::illegal_mnemonic;
        out.label = label;
        out.word = word;
        out.operand = rest;
        return;
      }
    }
  }
  // Blanks after the word are one blank, as between the other fields.
  if (!rest.empty() && rest[0] == ' ') rest = rest.substr(text::words::skip_blanks(rest, 0));
  out.kind = LineSplit::Kind::statement;
  out.label = label;
  out.word = word;
  out.operand = rest;
  out.equate = word.size() == 1 && word[0] == '=';
  out.origin = label.size() == 1 && label[0] == '*';
  out.after_equals = pseudo == PseudoOp::none && word > "=";
  out.pseudo = pseudo;
  out.expression = false;
  out.faulty = false;
  out.reassign = false;
  out.zone = false;
  out.force = force;
  out.overlay = false;
  out.invisible = false;
  out.symbol = 0;
  out.entry = 0;
  if (pseudo != PseudoOp::none) {
    out.parsed = OperandView{IMPLIED, {}, {}};
    return;
  }
  if (out.origin && out.equate && !origin_modifiers(out)) {
    out.faulty = true;
    out.parsed = OperandView{BAD, {}, msg::kSegmentModifier};
    return;
  }
  rest = out.operand;
  out.parsed = parse_operand(rest, values_store, error_store);
  read_expressions(out, rest);
  if (force == 3 || (force != 0 && out.origin)) {
    out.faulty = true;
    out.parsed = OperandView{BAD, {}, msg::kPostfixNotAvailable};
    return;
  }
  i16 index = 0;
  if (!out.equate && !word.empty()) {
    i16 mode = out.parsed.MODE;
    if (force != 0 && mode >= 1) {
      index = forced_entry(machine, mnemonic, mode, force);
      if (index == 0 && !out.faulty) {
        out.faulty = true;
        out.parsed = OperandView{BAD, {}, msg::kPostfixNotAvailable};
      }
      out.entry = index;
      return;
    }
    index = machine.entry(mnemonic, mode);
    // "LDA \"A\"": a string of one character where an address stands.
    if (index == 0 && mode == IMPLIED && !out.parsed.VALUES.empty()) {
      ExpressionOperand e = read_expression_operand(rest);
      if (e.outcome == ExpressionOperand::Outcome::operand) {
        out.parsed = OperandView{e.MODE, e.VALUES, {}};
        out.expression = true;
        mode = e.MODE;
        index = machine.entry(mnemonic, mode);
      }
    }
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
  std::string values_store, error_store, line_store;
  split_line(state.machine, blanks_for_tabs(line, line_store), split, values_store, error_store);
  return assemble_split(state, split, sink, reporter);
}

i16 check_line(State& state, std::string_view line) {
  if (is_block_form(line)) [[unlikely]]
    return check_block_form(state, line);
  NullSink sink;
  NullReporter reporter;
  return ASSEMBLELINE(state, line, sink, reporter);
}

}  // namespace tavro::assembler
