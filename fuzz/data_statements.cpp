// Every line of the input as the operand of each data statement (and of
// !CPU, !TO, !SL and the !WARN family), in the
// editor's check and both passes, with a small in-memory disk for
// !BINARY; then the whole input as a source of data lines through both
// passes.
#include "assembler/data_statements.h"
#include "assembler/line_assembler.h"
#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "assembler/state.h"
#include "platform/headless/memory_files.h"
#include "support.h"
#include "text/lines.h"

using namespace tavro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = text::split_lines(fuzz::as_text(data, size));
  platform::MemoryFiles files;
  files.files["a.bin"] = "0123456789";
  auto state = std::make_unique<assembler::State>();
  state->machine = fuzz::shipped_table();
  state->files = &files;
  using assembler::PseudoOp;
  for (i16 pass = 0; pass <= 2; ++pass) {
    state->PASS = pass;
    for (const auto& line : lines) {
      for (PseudoOp op :
           {PseudoOp::byte, PseudoOp::word, PseudoOp::text, PseudoOp::pet, PseudoOp::scr,
            PseudoOp::fill, PseudoOp::binary, PseudoOp::be16, PseudoOp::triple, PseudoOp::be24,
            PseudoOp::quad, PseudoOp::be32, PseudoOp::scrxor, PseudoOp::hex, PseudoOp::skip,
            PseudoOp::align, PseudoOp::raw}) {
        std::vector<u8> out;
        (void)assembler::build_data(*state, op, line, out);
      }
      (void)assembler::zeropage_switch(line);
      (void)assembler::cpu_is_6502(line);
      std::string table_file;
      (void)assembler::convtab_operand(line, state->convtab, table_file);
      (void)assembler::file_operand(line, true);
      (void)assembler::file_operand(line, false);
      std::string said;
      (void)assembler::message_text(*state, line, said);
    }
  }
  std::vector<std::string> text{"; title"};
  for (const auto& line : lines) text.emplace_back(line);
  fuzz::Discard reporter;
  assembler::ObjectImage image;
  assembler::run_passes(*state, text, static_cast<i32>(lines.size()), image, reporter);
  image.finish(state->POSS);
  return 0;
}
