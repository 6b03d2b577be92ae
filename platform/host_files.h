// The real file system. A replacement is written to a temporary file beside
// the target and renamed over it, keeping the old file's permissions, so a
// failed write never leaves a half-written file in place of a good one.
#pragma once

#include "platform/files.h"

namespace tavro::platform {

class HostFiles final : public Files {
 public:
  bool exists(const std::string& path) const override;
  ReadResult read(const std::string& path) const override;
  std::string replace(const std::string& path, std::string_view bytes,
                      Durability durability = Durability::synced) override;
};

}  // namespace tavro::platform
