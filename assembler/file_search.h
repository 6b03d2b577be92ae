// Where !source and !binary find the files a source names. A name in
// double quotes ("screen.a") is looked for beside the file that holds the
// line, then beside the main source, then in the -I folders;
// a name in angle brackets (<6502/std.a>, ACME's library quoting) in the -I
// folders, then in ACME's library folder. Nothing but an existence check
// and a read of the named file happens: no name is run or written.
#pragma once

#include <string>
#include <string_view>

#include "assembler/state.h"

namespace tavro::assembler {

// A file name as a statement writes it, after its keyword.
struct NamedFile {
  std::string_view name;  // between the quotes or brackets
  bool library = false;   // <...>
  std::size_t end = 0;    // the characters taken, closing mark included; 0: none here
};

// The name at the start of `text` ("..." or <...>); end 0 when neither
// opens it or the closing mark is missing.
NamedFile named_file(std::string_view text);

// The path of the file, or empty when no folder holds it (or the name
// holds a byte no path can: a NUL). `own_dir` is the folder of the file
// that holds the line; `beside_main` adds the main source's folder after
// it.
std::string find_named_file(const State& state, std::string_view name, bool library,
                            std::string_view own_dir, bool beside_main);

// "library file not found: <name>" or "cannot read "name"".
std::string not_found_message(std::string_view name, bool library);

}  // namespace tavro::assembler
