// The source loader on any bytes, both ways of splitting; and the lines
// written back, with CR LF or the file's own line end, must read back as
// the same lines.
#include <cstdlib>

#include "support.h"
#include "text/source_file.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(fuzz::as_text(data, size));
  const auto lines = text::read_source_lines(bytes);

  std::string copy = bytes;
  text::SourceLines views(copy);
  (void)views.size();
  for (std::size_t i = 0; i < views.size(); ++i) (void)views[i];

  if (text::read_source_lines(text::write_source_lines(lines)) != lines) std::abort();
  // Written back with the file's own line end, the lines read back the same.
  std::string_view end = text::line_end_of(bytes);
  if (!end.empty() && text::read_source_lines(text::write_source_lines(lines, end)) != lines)
    std::abort();
  return 0;
}
