// ASSEMBLELINE: one source line split into label, instruction word and
// operand, judged, and (in the passes) defined and emitted.
#pragma once

#include <string>
#include <string_view>

#include "assembler/byte_sink.h"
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

[[nodiscard]] i16 ASSEMBLELINE(State& state, std::string_view line, ByteSink& sink, Reporter& reporter);

// The editor's form: pass 0 output goes nowhere.
[[nodiscard]] i16 check_line(State& state, std::string_view line);

}  // namespace tavro::assembler
