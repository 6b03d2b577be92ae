#include "assembler/assemble_command.h"

#include "assembler/object_image.h"
#include "assembler/pass.h"

namespace tavro::assembler {

namespace {

// Report lines go to the assembly screen, one screen line each.
class ScreenReporter final : public Reporter {
 public:
  explicit ScreenReporter(platform::TextScreen& screen) : screen_(screen) {}
  void print(std::string_view text) override {
    screen_.print(text);
    screen_.newline();
  }

 private:
  platform::TextScreen& screen_;
};

}  // namespace

void ASSEMBLE(State& state, const display::COLOURSETTYPE& COLOUR, std::span<const std::string> TEXT,
              i32 LINECOUNT, AssembleServices& io) {
  state.ERRORCOUNT = 0;
  io.screen.color(COLOUR.TEXT, COLOUR.BACK);
  io.screen.cls();
  io.screen.show_cursor(false);
  ScreenReporter screen(io.screen);
  for (const char* line : {kBannerCredit, kBannerYear, kBannerMakers}) {
    screen.print(line);
    screen.print("");
  }
  screen.print("");

  // No link to a client yet: the code goes to the object file.
  state.ASSDEST = 0;
  ObjectImage image;
  run_passes(state, TEXT, LINECOUNT, image, screen);
  image.finish(state.POSS);
  if (std::string why = image.write(io.files, state.OUTFILE); !why.empty())
    screen.print("ERROR: cannot write " + state.OUTFILE + ": " + why);

  screen.print("");
  screen.print(errors_line(state.ERRORCOUNT));
  screen.print("");
  screen.print("      -> no c64, assembled to disk");
  screen.print("         press any key to edit");
  io.keyboard.wait();
}

}  // namespace tavro::assembler
