// Operations on the client machine, each a short message of bytes for the
// resident transfer program there.
#pragma once

#include <string>

#include "link/protocol.h"

namespace tavro::link {

// Command bytes of the messages.
inline constexpr u8 kPrintCommand = 0xFD;
inline constexpr u8 kPokeCommand = 0xFF;
inline constexpr u8 kMachineTypeCommand = 0xF7;
inline constexpr u8 kCallCommand = 0xF8;
inline constexpr u8 kEndCommand = 0xFE;
inline constexpr u8 kGreeting = 0x42;  // "B"
inline constexpr int kConnectAttempts = 10;

// Up to ten attempts to receive the client's greeting. With a client, sets
// ASSDEST to 1, reads its name and secondary address, selects its machine
// and greets on its screen; without one, sets ASSDEST to 0.
void CONNECTTOC64(Link& link, i16& ASSDEST);

// Asks the client for its identification byte and selects the first
// description with that ID; none matching keeps the current machine.
void GETMACHINETYPE(Link& link);

// The first slot 1 to 16 whose ID is `id`, or 0.
int machine_for_id(const State& state, int id);

// Writes one byte at LOCATION; a negative LOCATION becomes LOCATION + 65536
// in the caller's variable. An address past 65535 is refused (false).
bool POKE64(Link& link, i32& LOCATION, i16 BYTE);

bool PRINT64(Link& link, std::string_view text);

// Types up to 10 characters into the keyboard buffer of the current
// machine (the text is cut in the caller's variable). Refused (false, no
// byte sent) while no description matched the client.
bool C64KEYBUFFER(Link& link, std::string& text);

// Calls the routine at ADDY (masked to 0 to 65535 in the caller's variable).
bool C64JSR(Link& link, i32& ADDY, i16 a, i16 x, i16 y);

}  // namespace tavro::link
