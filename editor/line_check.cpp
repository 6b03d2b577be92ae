#include "editor/line_check.h"

#include "assembler/line_assembler.h"
#include "assembler/pass.h"
#include "assembler/scopes.h"
#include "assembler/source_stream.h"
#include "editor/screen_drawing.h"
#include "text/first_word.h"

namespace tavro::editor {

namespace {
constexpr std::size_t kInstructionColumn = 10;
}

std::string bar_text(std::string_view text) {
  std::string s(text.substr(0, 40));
  s.resize(40, ' ');
  return s;
}

std::string FORMATLINE(const assembler::OpcodeTable& machine, const std::string& typed) {
  // Tabs separate the fields as blanks do; inside quotes they stay.
  std::string untabbed;
  const std::string& source = assembler::blanks_for_tabs(typed, untabbed).data() == typed.data()
                                  ? typed
                                  : untabbed;
  std::string_view rest = text::trim_blanks(source);
  if (!rest.empty() && rest[0] == ';') return source;
  std::string_view word = text::FIRSTWORD(rest);  // `rest` keeps what follows the word
  // Block forms ("!if X {", "}", "+macro") stand where instructions do; a
  // line of several statements is laid out by its first word. A mnemonic
  // may carry ACME's size postfix ("LDA+2"); an origin may be written
  // without blanks ("*=$1000").
  bool form = !word.empty() && (word[0] == '}' || word[0] == '!' || word[0] == '{' ||
                                (word.size() > 1 && word[0] == '+' && word[1] != '+'));
  std::string_view mnemonic = assembler::postfix_of(word) != 0 ? word.substr(0, word.size() - 2)
                                                               : word;
  bool instruction = form || machine.find_mnemonic(assembler::mnemonic_key(mnemonic)) != 0 ||
                     word == "*" || word.starts_with("*=") ||
                     assembler::pseudo_op(word) != assembler::PseudoOp::none ||
                     assembler::scope_word(word);
  if (instruction)
    return std::string(kInstructionColumn - 1, ' ') + std::string(text::trim_blanks(source));
  rest = text::trim_blanks(rest);
  std::string result(word);
  if (word.size() < kInstructionColumn - 1) result.resize(kInstructionColumn - 1, ' ');
  else result += ' ';
  result += rest;
  return result;
}

void PARSELINE(State& state, assembler::State& assembler, const display::COLOURSETTYPE& COLOUR,
               platform::TextScreen& screen, i16 row) {
  int i = state.Y + row;
  if (i < 0 || i > kLastIndex) return;
  auto at = static_cast<std::size_t>(i);
  if ((state.FLAGS[at] & kChangedBit) == 0) return;
  // The check judges the line as the assembly pass will: without its
  // trailing comment. The layout keeps the comment.
  std::string_view code = assembler::strip_comment(state.TEXT[at]);
  if (assembler::check_line(assembler, code) != assembler::kAccepted) {
    state.FLAGS[at] = kErrorBit;
    state.BARMESS = bar_text(assembler.ERRORMESSAGE);
    DRAWEDITBAR(state, COLOUR, screen);
  } else {
    state.TEXT[at] = FORMATLINE(assembler.machine, state.TEXT[at]);
    state.FLAGS[at] = 0;
  }
  DRAWEDITLINE(state, COLOUR, screen, row);
}

}  // namespace tavro::editor
