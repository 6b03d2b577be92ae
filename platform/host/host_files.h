// The real file system. A regular file is replaced through a temporary file
// beside it that is renamed over it, keeping the old file's mode and owner,
// so a failed write never leaves a half-written file in place of a good
// one. A device or FIFO is written into as it stands; a symbolic link is
// written through, to the file it names.
#pragma once

#include "platform/files.h"

namespace tavro::platform {

class HostFiles final : public Files {
 public:
  bool exists(const std::string& path) const override;
  ReadResult read(const std::string& path) const override;
  std::string replace(const std::string& path, std::string_view bytes,
                      Durability durability = Durability::synced) override;
  FileIdentity identity(const std::string& path) const override;
};

// Makes the folder `path` and any above it that are missing, each readable
// by its owner only; returns why not, or "" (also when it is there).
std::string make_private_folders(const std::string& path);

}  // namespace tavro::platform
