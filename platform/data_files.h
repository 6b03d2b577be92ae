// Where the program's own data files are found: first the place the user
// may override them (the current directory), then the data directory
// installed with the program, then the repository's data/ when run from the
// build tree.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace tavro::platform {

struct DataLookup {
  std::string path;                  // the file found, empty if none
  std::vector<std::string> tried;    // every place looked, in order
};

// The data directories of this program, most specific first.
std::vector<std::string> program_data_dirs();

// Looks for `name` in `first` (a path as the user names it) and then in
// each of `dirs`.
DataLookup find_data_file(const Files& files, const std::string& first, const std::string& name,
                          const std::vector<std::string>& dirs);

}  // namespace tavro::platform
