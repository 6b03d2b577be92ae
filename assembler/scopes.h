// Names that belong to a scope: anonymous labels ("-", "--", "+", ...),
// local labels (".name", one set per zone) and cheap locals ("@name",
// valid between two global labels). The label table holds them under a
// key that names their scope, so that one flat table serves all of them;
// the key is readable, since the label file and the listing show it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/widths.h"

namespace tavro::assembler {

struct State;

enum class NameKind : u8 {
  global,     // a letter, then letters and digits
  local,      // ".name"
  cheap,      // "@name"
  backward,   // "-", "--", ...
  forward,    // "+", "++", ...
  malformed,  // anything else
};

NameKind name_kind(std::string_view written);

// "!zone", "!zn" or "!set", in any case.
bool scope_word(std::string_view word);

// Where the scoped names of a pass stand; begin_scopes() starts each pass
// (and the editor's check) from the same place, so both passes agree.
struct Scopes {
  // Definitions of each anonymous label met so far, by its key prefix
  // (the run and its zone).
  std::unordered_map<std::string, i32> anonymous;
  std::string global;  // the last global label defined: the cheap locals' scope
  i32 zones = 0;       // zones opened so far in this pass
};

void begin_scopes(State& state);

// A new zone from here on ("!zone", a zone block, a macro call).
void open_zone(State& state);

// The table key of a label defined on this line, in `store` or the name
// itself; a definition of an anonymous label counts it, and a global
// address label (`address`: not an equate) starts a new scope for cheap
// locals. Called on every pass.
std::string_view defined_key(State& state, std::string_view written, std::string& store,
                             bool address);

// The table key a reference to `written` looks up: a backward anonymous
// label the last definition met, a forward one the next.
std::string_view referenced_key(const State& state, std::string_view written, std::string& store);

}  // namespace tavro::assembler
