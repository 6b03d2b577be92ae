#include "assembler/assemble_command.h"

#include <cstdio>
#include <optional>

#include "assembler/object_image.h"
#include "assembler/pass.h"
#include "link/client_sink.h"
#include "link/remote.h"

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
  // Text that stays on the current line.
  void print_on(std::string_view text) { screen_.print(text); }

 private:
  platform::TextScreen& screen_;
};

std::string hex2(int id) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(id & 0xFF));
  return text;
}

// Why there is no link, on one screen line: "/dev/" goes, the rest is cut
// to the 40 columns.
std::string port_problem_line(std::string problem) {
  if (problem.rfind("/dev/", 0) == 0) problem.erase(0, 5);
  return ("  " + problem).substr(0, 40);
}

// Step 12: the keyboard text and the end message, after which the client
// runs the typed line and starts its resident program again.
void end_transfer(link::Link& link, ScreenReporter& screen) {
  std::string keys = "SYS53245\r";
  if (!link::C64KEYBUFFER(link, keys) && !link.state.machine_known)
    screen.print("  unknown client ID $" + hex2(link.state.client_id) + ": type SYS53245 there");
  constexpr u8 CERROR = 0;
  link::SENDCHAR(link, link::kEndCommand);
  link::SENDCHAR(link, CERROR);
}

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

  if (io.port == nullptr) {
    state.ASSDEST = 0;
    if (!io.port_problem.empty()) screen.print(port_problem_line(io.port_problem));
  }
  std::optional<link::Link> link;
  if (io.port != nullptr) {
    link.emplace(link::Link{io.link, *io.port});
    link::CONNECTTOC64(*link, state.ASSDEST);
    if (state.ASSDEST == 1 && !io.link.machine_known)
      screen.print("  unknown client ID $" + hex2(io.link.client_id) + " in tavro.mdf");
  }

  ObjectImage image;
  std::optional<link::ClientSink> client;
  if (state.ASSDEST == 1) client.emplace(*link);
  ByteSink& sink = client ? static_cast<ByteSink&>(*client) : image;
  run_passes(state, TEXT, LINECOUNT, sink, screen);
  if (state.ASSDEST == 0) {
    image.finish(state.POSS);
    if (std::string why = image.write(io.files, state.OUTFILE); !why.empty())
      screen.print("ERROR: cannot write " + state.OUTFILE + ": " + why);
  } else if (!client->problem().empty()) {
    screen.print("  " + client->problem());
  }

  screen.print("");
  screen.print(errors_line(state.ERRORCOUNT));
  screen.print("");
  if (link && io.link.lost) {
    // The client stopped answering: nothing more can be sent to it.
    state.ASSDEST = 0;
    screen.print("      -> link lost, the c64 stopped answering");
    screen.print("         press any key to edit");
    io.keyboard.wait();
    return;
  }
  if (state.ASSDEST == 1) {
    screen.print("      -> press 's' to start");
    screen.print("         or other key to edit");
  } else {
    screen.print("      -> no c64, assembled to disk");
    screen.print("         press any key to edit");
  }

  std::string key = io.keyboard.wait();
  if (key == "s" && state.ASSDEST == 1) {
    link::PRINT64(*link, "\x93\r\x0eSTARTED:\r");
    link::C64JSR(*link, state.LOADLINK, 0, 0, 0);
    screen.print("");
    screen.print("     press e to return to assembler");
    screen.print_on("    or wait for program to complete.");
    for (;;) {
      if (link::SENDSYNCCHAR(*link, 0) == link::kSent) break;
      if (io.keyboard.poll() == "e") {
        state.ASSDEST = 0;
        break;
      }
    }
    if (state.ASSDEST == 1) {
      io.screen.newline();
      screen.print("");
      screen.print_on("  press any key to return to assembler");
      io.keyboard.wait();
    }
    io.screen.cls();
  } else if (state.ASSDEST == 1) {
    link::PRINT64(*link, "\rASSEMBLE ABORTED\r");
  }
  if (state.ASSDEST == 1) end_transfer(*link, screen);
}

}  // namespace tavro::assembler
