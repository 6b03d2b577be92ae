// The remote operations of the assemble command, done on an Ultimate board
// through its REST API instead of the resident transfer program: nothing
// runs on the C64 for us, so the bytes of a pass are collected and written
// by DMA, one request a run of addresses, and a program is started by
// typing its SYS line.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "link/state.h"
#include "link/ultimate_api.h"

namespace tavro::link {

// The notes the operations leave for the assembly screen.
inline constexpr std::string_view kUltimatePrintNote = "print skipped: no safe way on the Ultimate";
inline constexpr std::string_view kUltimateStartNote =
    " typed into the keyboard buffer; not waiting for it";

// The C64's keyboard buffer when no description with ID 64 was read: the
// count at $C6, character i at $0276 + i (so the first at $0277), ten at most.
inline constexpr i32 kC64KeyCount = 0x00C6;
inline constexpr i32 kC64KeyBuff = 0x0276;
inline constexpr std::size_t kKeyBufferSize = 10;
inline constexpr i16 kC64Id = 64;

class UltimateRemote {
 public:
  UltimateRemote(UltimateClient& client, State& state) : client_(client), state_(state) {}

  // Asks the board for its API version. ASSDEST becomes 1 when it answers,
  // else 0 with the reason in state.no_client_reason.
  UltimateResult connect(i16& ASSDEST);

  // The board is a C64: selects the description with ID 64 when there is
  // one, else the built-in keyboard buffer addresses.
  void select_machine();

  // Collects one byte of the pass; an address outside 0 to 65535 is refused.
  bool poke(i32 location, u8 byte);
  // Writes the collected bytes, each run of consecutive addresses with one
  // request (a PUT up to 128 bytes, else one upload), and forgets them.
  UltimateResult flush();

  // Nothing is printed on the C64's screen; the note says so.
  UltimateResult print(std::string_view text);

  // Types up to ten characters (PETSCII) into the keyboard buffer with two
  // PUTs, no upload: the characters first, then the count, so the KERNAL
  // never sees a count before its characters.
  UltimateResult keyboard_buffer(std::string_view text);

  // Types "SYS<address>" and RETURN, and returns at once; the note says so.
  UltimateResult start(i32 address);

  // Nothing is resident on the C64, so there is nothing to end; collected
  // bytes not yet written are written.
  UltimateResult end();

  const std::vector<std::string>& notes() const { return notes_; }
  std::size_t pending() const { return pending_; }

 private:
  UltimateResult checked(UltimateResult r);
  UltimateResult write_now(i32 address, std::span<const std::uint8_t> bytes);

  UltimateClient& client_;
  State& state_;
  std::array<std::uint8_t, 65536> memory_{};
  std::bitset<65536> written_;
  std::size_t pending_ = 0;
  i32 keycount_ = kC64KeyCount;
  i32 keybuff_ = kC64KeyBuff;
  std::vector<std::string> notes_;
};

}  // namespace tavro::link
