#include "platform/data_files.h"

#include <unistd.h>

#include <climits>

namespace tavro::platform {

namespace {

std::string executable_dir() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> program_data_dirs() {
  std::vector<std::string> dirs;
  std::string exe = executable_dir();
  if (!exe.empty()) dirs.push_back(exe + "/../share/tavro");
#ifdef TAVRO_BUILD_DATA_DIR
  dirs.push_back(TAVRO_BUILD_DATA_DIR);
#endif
#ifdef TAVRO_SOURCE_DATA_DIR
  dirs.push_back(TAVRO_SOURCE_DATA_DIR);
#endif
  return dirs;
}

DataLookup find_data_file(const Files& files, const std::string& first, const std::string& name,
                          const std::vector<std::string>& dirs) {
  DataLookup result;
  auto try_path = [&](const std::string& path) {
    result.tried.push_back(path);
    if (result.path.empty() && files.exists(path)) result.path = path;
  };
  try_path(first);
  for (const auto& dir : dirs) {
    if (!result.path.empty()) break;
    try_path(dir + "/" + name);
  }
  return result;
}

}  // namespace tavro::platform
