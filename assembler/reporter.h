// Where the assembly's printed lines go: the assembly screen, the batch
// command's output, or a test's vector.
#pragma once

#include <span>
#include <string_view>

#include "platform/widths.h"

namespace tavro::assembler {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One printed line, exactly as the assembly screen shows it.
  virtual void print(std::string_view text) = 0;
  // Every counted error, with the source line it belongs to and the message
  // without its "ERROR: " prefix; for tools that collect diagnostics.
  virtual void error(i32 line, std::string_view message) {
    (void)line;
    (void)message;
  }
  // A warning (!WARN) of the second pass, with its source line, for
  // tools that collect diagnostics; it has been printed too.
  virtual void warning(i32 line, std::string_view message) {
    (void)line;
    (void)message;
  }
  // The bytes one line put out in the second pass, at the address of its
  // first byte; for listings.
  virtual void emitted(i32 line, i32 address, std::span<const u8> bytes) {
    (void)line;
    (void)address;
    (void)bytes;
  }
};

}  // namespace tavro::assembler
