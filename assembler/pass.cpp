#include "assembler/pass.h"

#include <cstdio>

#include "assembler/line_assembler.h"

namespace tavro::assembler {

namespace {

constexpr std::string_view kColumn10 = "         ";

}  // namespace

std::string_view strip_comment(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ';' && !quoted) return line.substr(0, i);
  }
  return line;
}

void ASSEMBLEFILE(State& state, std::span<const std::string> TEXT, i32 LINECOUNT, ByteSink& sink,
                  Reporter& reporter) {
  state.LINES = 0;
  while (state.LINES < LINECOUNT) {
    state.LINES += 1;
    std::string_view BUFF;
    if (static_cast<std::size_t>(state.LINES) < TEXT.size()) BUFF = strip_comment(TEXT[state.LINES]);
    if (BUFF.empty()) continue;
    if (ASSEMBLELINE(state, BUFF, sink, reporter) != kAccepted) return;
  }
}

std::string printed_number(i64 n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  return (n < 0 ? "-" : " ") + digits + " ";
}

std::string hex4(i32 n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "000%X", static_cast<unsigned>(n));
  std::string text(buf);
  return text.substr(text.size() - 4);
}

std::string errors_line(i32 ERRORCOUNT) {
  return std::string(kColumn10) + "errors : " + printed_number(ERRORCOUNT);
}

void run_passes(State& state, std::span<const std::string> TEXT, i32 LINECOUNT, ByteSink& sink,
                Reporter& reporter) {
  state.ERRORCOUNT = 0;
  state.LOADLINK = -1;
  state.symbols.clear();
  state.forward_origins.clear();
  for (i16 pass = 1; pass <= 2; ++pass) {
    state.PASS = pass;
    reporter.print("");
    state.PC = 0;
    state.POSS = 2;
    ASSEMBLEFILE(state, TEXT, LINECOUNT, sink, reporter);
    if (state.LOADLINK == -1) state.LOADLINK = 0;
    if (state.ASSDEST == 0) {
      i32 low = state.LOADLINK & 255;
      sink.put(0, static_cast<u8>(low));
      sink.put(1, static_cast<u8>(((state.LOADLINK - low) / 256) & 255));
    }
    reporter.print(std::string(kColumn10) + "***** end of pass" + printed_number(pass));
    reporter.print(std::string(kColumn10) + "first adress : " + hex4(state.LOADLINK));
    reporter.print(std::string(kColumn10) + "last  adress : " + hex4(state.PC));
  }
  state.PASS = 0;
}

}  // namespace tavro::assembler
