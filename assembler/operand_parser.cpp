#include "assembler/operand_parser.h"

#include "assembler/messages.h"
#include "assembler/modes.h"

namespace tavro::assembler {

namespace {

constexpr char kQuote = '"';

bool is_expression_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' ||
         c == '<' || c == '>' || c == '*';
}

std::string quoted(std::string_view head, std::string_view c, std::string_view tail) {
  std::string text(head);
  text += '`';
  text += c;
  text += tail;
  return text;
}

}  // namespace

Operand parse_operand(std::string_view PARAMS) {
  Operand out;
  std::size_t at = 0;  // PARAMS[at..] is the text not yet consumed
  i16 STATE = 0;
  auto fail = [&](std::string message) {
    out.MODE = BAD;
    out.error = std::move(message);
    STATE = -1;
  };
  auto done = [&](i16 mode) {
    out.MODE = mode;
    STATE = -1;
  };
  while (STATE >= 0) {
    bool end = at >= PARAMS.size();
    char c = end ? '\0' : PARAMS[at];
    std::string_view LP = end ? std::string_view{} : PARAMS.substr(at, 1);
    auto consume = [&] { ++at; };
    auto append = [&] { out.VALUES += c; };
    switch (STATE) {
      case 0:
        if (end) done(IMPLIED);
        else if (c == '(') { consume(); STATE = 1; }
        else if (c == '#') { consume(); STATE = 8; }
        else if (c == 'A' || c == 'a') { consume(); STATE = 9; }
        else if (is_expression_char(c)) STATE = 10;
        else if (c == kQuote) { out.VALUES = "\""; consume(); STATE = 17; }
        else fail(quoted("Bad character ", LP, "'."));
        break;
      case 1:
        if (end) fail(std::string(msg::kParenMissing));
        else if (is_expression_char(c)) { append(); consume(); }
        else if (c == kQuote) { consume(); STATE = 14; }
        else if (c == ',') { consume(); STATE = 2; }
        else if (c == ')') { consume(); STATE = 4; }
        else fail(quoted("bad character ", LP, "'."));
        break;
      case 2:
        if (c == 'X' || c == 'x') { consume(); STATE = 3; }
        else fail(std::string(msg::kIndexNotX));
        break;
      case 3:
        if (c == ')') { consume(); STATE = 6; }
        else fail(quoted("Bad index ", LP, "' (should be x)"));
        break;
      case 4:
        if (end) done(INDIRECT);
        else if (c == ',') { consume(); STATE = 5; }
        else fail(quoted("bad character ", LP, "' - `,' or `)' expected"));
        break;
      case 5:
        if (c == 'Y' || c == 'y') { consume(); STATE = 7; }
        else fail(quoted("bad index: ", LP, "' (should be y)"));
        break;
      case 6:
        if (end) done(INDIRECTX);
        else fail(std::string(msg::kJunkAfterParen));
        break;
      case 7:
        if (end) done(INDIRECTY);
        else fail(std::string(msg::kBadIndexY));
        break;
      case 8:
        if (end) done(IMMEDIATE);
        else if (is_expression_char(c)) { append(); consume(); }
        else if (c == kQuote) { out.VALUES = "\""; consume(); STATE = 15; }
        else fail(quoted("bad character ", LP, "'."));
        break;
      case 9:
        if (end) done(IMPLIED);  // the accumulator form
        else { out.VALUES = std::string(1, PARAMS[at - 1]); STATE = 10; }
        break;
      case 10:
        if (end) done(ABSOLUTE);
        else if (is_expression_char(c)) { append(); consume(); }
        else if (c == kQuote) { out.VALUES = "\""; consume(); STATE = 16; }
        else if (c == ',') { consume(); STATE = 11; }
        else fail(quoted("bad character ", LP, "'"));
        break;
      case 11:
        if (c == 'X' || c == 'x') { consume(); STATE = 12; }
        else if (c == 'Y' || c == 'y') { consume(); STATE = 13; }
        else fail(quoted("Bad index ", PARAMS.substr(at), "' (x or y expected)"));
        break;
      case 12:
        if (end) done(ABSOLUTEX);
        else fail(std::string(msg::kJunkAfterX));
        break;
      case 13:
        if (end) done(ABSOLUTEY);
        else fail(std::string(msg::kJunkAfterY));
        break;
      case 14: case 15: case 16: case 17:
        if (end) fail(std::string(msg::kQuoteMissing));
        else if (c == kQuote) {
          append();
          consume();
          STATE = STATE == 14 ? 1 : STATE == 15 ? 8 : STATE == 16 ? 10 : 0;
        } else { append(); consume(); }
        break;
      default:
        out.MODE = BAD;
        out.error = msg::kInternal;
        STATE = -2;
        break;
    }
  }
  return out;
}

}  // namespace tavro::assembler
