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
  // The table entry of the last global label defined, 0 before the first:
  // the cheap locals' scope.
  i32 global = 0;
  i32 zones = 0;    // zones opened so far in this pass
  std::string key;  // where a line's scoped label key is built
  // The parameters by reference of the macro calls open: the key a name
  // would have, and the key of the caller's symbol it stands for.
  std::unordered_map<std::string, std::string> aliases;
};

void begin_scopes(State& state);

// A new zone from here on ("!zone", a zone block, a macro call).
void open_zone(State& state);

// True for a label that starts a new scope for cheap locals when it marks
// an address (its table entry then goes into Scopes::global).
inline bool is_global_label(std::string_view written) {
  if (written.empty()) return false;
  // Not one of "*", "+", "-", ".", "@": bits 0, 1, 3, 4 and 22 above "*".
  unsigned from_star = static_cast<unsigned char>(written[0]) - unsigned{'*'};
  return from_star > 22 || ((0x40001Bu >> from_star) & 1u) == 0;
}

// The key of a label that is not global, or of any label while a macro's
// parameters by reference stand for other symbols (see defined_key).
std::string_view scoped_defined_key(State& state, std::string_view written, std::string& store);

// The table key of a label defined on this line, in `store` or the name
// itself; a definition of an anonymous label counts it. Called on every
// pass for every label: most are global, told by their first character
// without a call. `scopes` is the state's own.
inline std::string_view defined_key(State& state, const Scopes& scopes, std::string_view written,
                                    std::string& store) {
  if (is_global_label(written) && scopes.aliases.empty()) [[likely]]
    return written;
  return scoped_defined_key(state, written, store);
}

// The table key a reference to `written` looks up: a backward anonymous
// label the last definition met, a forward one the next.
std::string_view referenced_key(const State& state, std::string_view written, std::string& store);

}  // namespace tavro::assembler
