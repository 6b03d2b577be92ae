// Every text the assembler shows, in one place for the code and the tests.
#pragma once

#include <string>
#include <string_view>

namespace tavro::assembler::msg {

inline constexpr std::string_view kIllegalPseudoOp = "illegal pseudo-op";
inline constexpr std::string_view kIllegalMnemonic = "illegal mnemonic";
inline constexpr std::string_view kUndefinedLabel = "undefined label";
// The symbol is in the table, but its equate could not be worked out when
// it was defined (A = B with B defined further down).
inline constexpr std::string_view kNoValueYet = "label has no value yet";
inline constexpr std::string_view kErrorPrefix = "ERROR: ";
inline constexpr std::string_view kDuplicateLabel = "ERROR: Duplicate label.";
inline constexpr std::string_view kTooManyLabels =
    "ERROR: Too many labels defined.  Limit is 65535.";
// Labels with a scope.
inline constexpr std::string_view kAnonymousValue = "anonymous label cannot be given a value";
inline constexpr std::string_view kSetForm = "!set needs NAME = value";
inline constexpr std::string_view kModeNotAvailable = "Addressing mode not available";
inline constexpr std::string_view kModeNotAvailableReport =
    "ERROR: Addressing mode not available for that instruction";

// Operand state machine.
inline constexpr std::string_view kParenMissing = ") missing";
inline constexpr std::string_view kIndexNotX = "Indexed by something other than x.";
inline constexpr std::string_view kJunkAfterParen = "junk after )";
inline constexpr std::string_view kBadIndexY = "bad index (should be y)";
inline constexpr std::string_view kJunkAfterX = "junk after ,x";
inline constexpr std::string_view kJunkAfterY = "junk after ,y";
inline constexpr std::string_view kQuoteMissing = "quotation mark missing";
// The characters in question go between the two parts, after a "`".
struct Quoted {
  std::string_view head, tail;
};
inline constexpr Quoted kBadCharacterFirst{"Bad character ", "'."};
inline constexpr Quoted kBadCharacter{"bad character ", "'."};
inline constexpr Quoted kBadCharacterExpression{"bad character ", "'"};
inline constexpr Quoted kBadCharacterClosed{"bad character ", "' - `,' or `)' expected"};
inline constexpr Quoted kBadIndex{"Bad index ", "' (x or y expected)"};
inline constexpr Quoted kBadIndexX{"Bad index ", "' (should be x)"};
inline constexpr Quoted kBadIndexYAt{"bad index: ", "' (should be y)"};

// Our own, for faults the two passes must not pass over in silence.
inline constexpr std::string_view kByteRange = "Value out of range (0 to 255)";
inline constexpr std::string_view kWordRange = "Value out of range (0 to 65535)";
inline constexpr std::string_view kBranchRange = "Branch out of range";
inline constexpr std::string_view kOriginRange = "Origin out of range (0 to 65535)";
inline constexpr std::string_view kPastMemory = "Code runs past the end of memory ($FFFF)";
inline constexpr std::string_view kForwardEquate = "Equate uses a label defined later";
inline constexpr std::string_view kForwardOrigin = "Origin uses a label defined later";
inline constexpr std::string_view kForwardSize = "Size uses a label defined later";
inline constexpr std::string_view kPhase = "Label address differs between passes";
inline constexpr std::string_view kOutputFailed = "Output failed";
inline constexpr std::string_view kCodeBeforeOrigin = "Code before the first origin (* = address)";

// ACME's size postfixes, segments, strings and output settings.
inline constexpr std::string_view kPostfixNotAvailable =
    "CPU does not support this postfix for this mnemonic";
inline constexpr std::string_view kSegmentModifier =
    "unknown segment modifier (overlay or invisible)";
inline constexpr std::string_view kSegmentInside =
    "Segment starts inside another one, overwriting it.";
inline constexpr std::string_view kSegmentReached = "Segment reached another one, overwriting it.";
inline constexpr std::string_view kStringLength = "String length is not 1";
inline constexpr std::string_view kStringOperator = "a string takes no operators";
inline constexpr std::string_view kUnknownEncoding =
    "unknown conversion table (pet, raw, scr or \"file\")";
inline constexpr Quoted kConvtabSize{"conversion table is not 256 bytes: \"", "\""};
inline constexpr std::string_view kMemoryInitialised = "Memory already initialised.";

// Expressions and data statements.
inline constexpr std::string_view kBadNumber = "bad number";
inline constexpr std::string_view kValueMissing = "value missing";
inline constexpr std::string_view kDivisionByZero = "division by zero";
inline constexpr std::string_view kNegativeExponent = "exponent is negative";
inline constexpr std::string_view kData24Range = "Value out of range (-8388608 to 16777215)";
inline constexpr std::string_view kValueRange32 = "Value out of range (32 bits)";
inline constexpr std::string_view kHexPairs = "hex digits are not given in pairs";
inline constexpr std::string_view kAlignNever = "!ALIGN never reaches its address";
inline constexpr std::string_view kOnlyCpu6502 = "unknown processor (only 6502)";
inline constexpr std::string_view kUnknownFormat = "unknown output format (cbm or plain)";
inline constexpr std::string_view kJunkAfterName = "nothing may follow the file name";
// What !WARN, !ERROR and !SERIOUS print before their text.
inline constexpr std::string_view kWarningPrefix = "WARNING: ";
inline constexpr std::string_view kWarnShown = "!warn: ";
inline constexpr std::string_view kErrorShown = "!error: ";
inline constexpr std::string_view kSeriousShown = "!serious: ";
inline constexpr std::string_view kBadCharConstant = "bad character constant";
inline constexpr std::string_view kDataByteRange = "Value out of range (-128 to 255)";
inline constexpr std::string_view kDataWordRange = "Value out of range (-32768 to 65535)";
inline constexpr std::string_view kFillRange = "Fill count out of range (0 to 65535)";
inline constexpr std::string_view kStringMissing = "string missing";
inline constexpr std::string_view kFileNameMissing = "file name missing";
inline constexpr std::string_view kZeroPageSwitch = "ON or OFF expected";
inline constexpr std::string_view kCommaExpected = "`,' expected";
// The file's name goes between head and tail.
inline constexpr Quoted kCannotReadFile{"cannot read \"", "\""};
inline constexpr Quoted kLibraryFileNotFound{"library file not found: <", ">"};
inline constexpr Quoted kFileTooShort{"file too short: \"", "\""};

// Blocks, includes and macros. A file's name goes between head and tail.
inline constexpr Quoted kIncludesItself{"file includes itself: \"", "\""};
inline constexpr std::string_view kTooDeep =
    "Nesting too deep (includes, macro calls and blocks: 64 at most)";
inline constexpr std::string_view kBlockOpen = "`{' expected";
inline constexpr std::string_view kBlockNotClosed = "`}' missing";
inline constexpr std::string_view kBlockNotOpened = "`}' without a block";
inline constexpr std::string_view kElseWithoutIf = "else without !if";
inline constexpr std::string_view kJunkAfterBlock = "junk after `}'";
inline constexpr std::string_view kValueNotDefined = "Value not defined";
inline constexpr std::string_view kNameMissing = "name missing";
inline constexpr std::string_view kLoopTooLong = "Loop runs too long (1000000 times at most)";
inline constexpr std::string_view kTooMuchMade =
    "Loops and macros make too many statements (1000000 at most)";
inline constexpr std::string_view kMacroUnknown = "macro not defined (or wrong signature)";
inline constexpr std::string_view kMacroTwice = "macro already defined";
inline constexpr std::string_view kBlockNotAllowed = "no block may follow this statement";
inline constexpr std::string_view kNothingAfterEof = "nothing may follow !eof";

// The pass summaries, each after ten columns of blanks.
inline constexpr std::string_view kColumn10 = "         ";
inline constexpr std::string_view kEndOfPass = "***** end of pass";
inline constexpr std::string_view kFirstAddress = "first adress : ";
inline constexpr std::string_view kLastAddress = "last  adress : ";
inline constexpr std::string_view kErrors = "errors : ";

// Setting up the opcode table; the path goes between head and tail.
inline constexpr std::string_view kOpcodeFile = "tavro.opc";
inline constexpr std::string_view kOpcodeFileMissing =
    "cannot find the opcode file \"tavro.opc\"; looked in:";
inline constexpr std::string_view kOpcodeFileUnreadable = "cannot read the opcode file ";
inline constexpr std::string_view kOpcodeFileHead = "the opcode file ";
inline constexpr std::string_view kOpcodeFileTooLong =
    " has more than 512 entries; the first 512 are used";
inline constexpr std::string_view kOpcodeFileEmpty = " holds no entries";

// The batch command.
namespace batch {
inline constexpr std::string_view kUsage =
    "usage: tavro-asm SOURCE [-o OBJECT] [-D NAME=VALUE]... [--labels FILE]\n"
    "                 [--list FILE] [--acme] [-q] [--send TARGET [--run]]";
inline constexpr std::string_view kPrefix = "tavro-asm: ";
inline constexpr std::string_view kErrorAt = ": error: ";  // SOURCE:LINE: error: MESSAGE
inline constexpr std::string_view kWarningAt = ": warning: ";
inline constexpr std::string_view kTitleNotAssembled =
    "the first line is the title and is not assembled (--acme assembles it)";
inline constexpr std::string_view kObjectNeedsName = "option -o needs a file name";
inline constexpr std::string_view kLabelsNeedsName = "option --labels needs a file name";
inline constexpr std::string_view kListNeedsName = "option --list needs a file name";
inline constexpr std::string_view kUnknownOption = "unknown option ";
inline constexpr std::string_view kTwoSources = "more than one source file given";
inline constexpr std::string_view kNoSource = "no source file given";
inline constexpr std::string_view kOutput = "output ";
inline constexpr std::string_view kWouldOverwrite = " would overwrite the source ";
inline constexpr std::string_view kOutputs = "outputs ";
inline constexpr std::string_view kAnd = " and ";
inline constexpr std::string_view kSameFile = " are the same file";
inline constexpr std::string_view kCannotRead = "cannot read ";
inline constexpr std::string_view kCannotWrite = "cannot write ";
inline constexpr std::string_view kOneError = " error";
inline constexpr std::string_view kManyErrors = " errors";
inline constexpr std::string_view kNotWritten = " not written";
inline constexpr std::string_view kWrote = "wrote ";
inline constexpr std::string_view kBytesAt = " bytes at $";
}  // namespace batch

// Source text inside a message or a report line: control bytes in caret
// form (^@ for NUL, ^? for DEL), so that no terminal, transcript or editor
// bar receives them raw.
inline void append_visible(std::string& out, std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += '^';
      out += static_cast<char>(byte ^ 0x40);
    } else {
      out += c;
    }
  }
}

}  // namespace tavro::assembler::msg
