#include "frame/recovery.h"

#include "editor/file_commands.h"
#include "text/source_file.h"

namespace tavro::frame {

std::string recovery_dir(const char* xdg_state_home, const char* home) {
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/')
    return std::string(xdg_state_home) + "/tavro";
  if (home != nullptr && *home != '\0') return std::string(home) + "/.local/state/tavro";
  return {};
}

std::string kept_path(const std::string& dir, int n) {
  return dir + "/unsaved-" + std::to_string(n) + ".asm";
}

std::string keep_unsaved(platform::Files& files, const std::string& dir, const editor::State& text,
                         std::string& error) {
  for (int n = 1; n <= kMostKeptFiles; ++n) {
    std::string path = kept_path(dir, n);
    if (files.exists(path)) continue;
    int count = editor::lines_to_save(text);
    std::vector<std::string> lines(text.TEXT.begin(), text.TEXT.begin() + count);
    error = files.replace(path, text::write_source_lines(lines, text.line_end));
    return error.empty() ? path : std::string();
  }
  error = "no free name in " + dir;
  return {};
}

std::vector<std::string> kept_files(const platform::Files& files, const std::string& dir) {
  std::vector<std::string> found;
  if (dir.empty()) return found;
  for (int n = 1; n <= kMostKeptFiles; ++n)
    if (std::string path = kept_path(dir, n); files.exists(path)) found.push_back(path);
  return found;
}

std::string shown_path(const std::string& path, const std::string& home) {
  if (!home.empty() && home != "/" && path.rfind(home + "/", 0) == 0)
    return "~" + path.substr(home.size());
  return path;
}

std::string kept_note(const std::string& shown) {
  // The bar holds 40 columns; a longer path shows its end, where the name is.
  constexpr std::size_t kRoom = 40 - 6;
  if (shown.size() <= kRoom) return "kept: " + shown;
  return "kept: ..." + shown.substr(shown.size() - (kRoom - 3));
}

}  // namespace tavro::frame
