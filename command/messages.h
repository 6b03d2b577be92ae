// Every text of the assembly screen, and what the command prints on the
// client's screen, in one place for the code and the tests.
#pragma once

#include <string_view>

namespace tavro::command::msg {

// The banner: a credit line, the year of making, the makers and their motto.
inline constexpr std::string_view kBannerCredit = "  TAVRO cross-asm by the TAVRO team";
inline constexpr std::string_view kBannerYear = "            made in 2026";
inline constexpr std::string_view kBannerMakers = "  Sunforged: every byte where it belongs";

// A client answered with an ID no description has; the ID in hex follows
// each prefix.
inline constexpr std::string_view kUnknownClientPrefix = "  unknown client ID $";
inline constexpr std::string_view kUnknownClientSuffix = " in tavro.mdf";
// The same below the start prompt, with what the user types on the client
// (its SYS text) between the parts.
inline constexpr std::string_view kUnknownIdPrefix = "  unknown ID $";
inline constexpr std::string_view kUnknownIdType = ": type ";
inline constexpr std::string_view kUnknownIdThere = " there";

// The object file could not be written; its name follows, the reason goes
// on the next line.
inline constexpr std::string_view kCannotWrite = "ERROR: cannot write ";

// The endings of an assembly.
inline constexpr std::string_view kLinkLost = "      -> link lost, no answer";
inline constexpr std::string_view kPressToStart = "      -> press 's' to start";
inline constexpr std::string_view kOrOtherKey = "         or other key to edit";
inline constexpr std::string_view kAssembledToDisk = "      -> no c64, assembled to disk";
inline constexpr std::string_view kNothingWritten = "      -> no c64, nothing written";
// With errors the object file is not replaced.
inline constexpr std::string_view kErrorsNothingWritten = "      -> errors, nothing written";
inline constexpr std::string_view kPressAnyKeyToEdit = "         press any key to edit";

// While the started program runs, and after it returned.
inline constexpr std::string_view kPressEToReturn = "     press e to return to assembler";
inline constexpr std::string_view kOrWait = "    or wait for program to complete.";
inline constexpr std::string_view kPressAnyKeyToReturn = "  press any key to return to assembler";
// Where a program left with e was when it was left.
inline constexpr std::string_view kStoppedWithE = "Stopped";

// The keys of the prompts.
inline constexpr std::string_view kStartKey = "s";
inline constexpr std::string_view kReturnKey = "e";

// On the client's screen (PETSCII: $93 clears the screen, $0E selects
// lower case).
inline constexpr std::string_view kClientClear = "\x93";
inline constexpr std::string_view kClientStarted = "\x93\r\x0eSTARTED:\r";
inline constexpr std::string_view kClientAborted = "\rASSEMBLE ABORTED\r";

// Why the client sink refused a byte; the range line is a printf format of
// the resident program's first and last address.
inline constexpr std::string_view kCodeOverResident = "Code over the transfer program";
inline constexpr const char* kResidentRangeFormat = "transfer program at $%04X-$%04X";
inline constexpr std::string_view kSinkLinkLost = "Link lost";
inline constexpr std::string_view kSinkPastMemory = "Address past $FFFF";
// The collected bytes could not all be written to the target.
inline constexpr std::string_view kSinkNotSent = "not all bytes reached the target";
// The editor writes where its settings say: a !TO or !SL in the source is
// for tavro-asm.
inline constexpr std::string_view kToIgnored = "!to ignored here (tavro-asm honours it)";
inline constexpr std::string_view kSlIgnored = "!sl ignored here (tavro-asm honours it)";

}  // namespace tavro::command::msg
