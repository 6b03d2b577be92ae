// Where assembled bytes go: the object file (at a file position) or the
// client's memory (at an address). The line assembler does not know which.
#pragma once

#include "platform/widths.h"

namespace tavro::assembler {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // `where` is POSS for the object file and PC for the client. False when
  // the byte could not be delivered; the reason is the sink's to tell.
  virtual bool put(i32 where, u8 byte) = 0;
};

}  // namespace tavro::assembler
