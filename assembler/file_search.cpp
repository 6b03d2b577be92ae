/*
 * Cuts a quoted or bracketed file name out of a statement's text, then tries folders in order
 * until an existence check succeeds. A failed search gives an empty path, and the same library
 * flag picks the wording of the error.
 */
#include "assembler/file_search.h"

#include "assembler/messages.h"

namespace tavro::assembler {

NamedFile named_file(std::string_view text) {
  if (text.empty() || (text[0] != '"' && text[0] != '<')) return {};
  bool library = text[0] == '<';
  std::size_t close = text.find(library ? '>' : '"', 1);
  if (close == std::string_view::npos) return {};
  // With "ab" in quotes, close is 3, so the name has 2 characters and end is 4.
  return {text.substr(1, close - 1), library, close + 1};
}

std::string find_named_file(const State& state, std::string_view name, bool library,
                            std::string_view own_dir, bool beside_main) {
  if (state.files == nullptr || name.empty() || name.find('\0') != std::string_view::npos)
    return {};
  std::string wanted(name);
  // A quoted absolute path skips the folders; in angle brackets a leading slash is still joined to
  // them.
  if (!library && wanted[0] == '/') return state.files->exists(wanted) ? wanted : std::string();
  auto in = [&](std::string_view dir) {
    return dir.empty() ? wanted : std::string(dir) + "/" + wanted;
  };
  auto found = [&](std::string_view dir, std::string& path) {
    path = in(dir);
    return state.files->exists(path);
  };
  std::string path;
  if (!library) {
    if (found(own_dir, path)) return path;
    // Equal folders would only repeat the check that just failed.
    if (beside_main && own_dir != state.include_dir && found(state.include_dir, path)) return path;
  }
  for (const std::string& dir : state.include_dirs)
    if (found(dir, path)) return path;
  if (library && !state.library_dir.empty() && found(state.library_dir, path)) return path;
  return {};
}

std::string not_found_message(std::string_view name, bool library) {
  const msg::Quoted& message = library ? msg::kLibraryFileNotFound : msg::kCannotReadFile;
  std::string text(message.head);
  msg::append_visible(text, name);
  text += message.tail;
  return text;
}

}  // namespace tavro::assembler
