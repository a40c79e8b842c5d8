// Small text and number helpers shared by every subsystem.
//
// Their behaviour at the edges is relied upon: a number too long for its
// field keeps its leading characters, and an unreadable number becomes 0
// without a message.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/text.h"

namespace quilmet::console {

// Exactly `width` characters: the text's first characters, then `fill`.
Text LeftAlign(std::string_view text, std::uint8_t width, char fill);
// Exactly `width` characters: `fill`, then the text; a longer text keeps its
// first `width` characters (its sign and leading digits).
Text RightAlign(std::string_view text, std::uint8_t width, char fill);
// The first / last `count` characters, or the whole text when it is shorter.
Text LeftPart(std::uint8_t count, std::string_view text);
Text RightPart(std::uint8_t count, std::string_view text);
// a to z upper-cased; every other byte, code page 437 letters included, kept.
Text UpperText(std::string_view text);
// Shortest decimal text: "-" for negatives, no leading zeros, no fill.
Text IntToText(std::int32_t value);
// Decimal text of a size or count of any magnitude.
BoundedText<20> DecimalText(std::uint64_t value);
// Decimal or $-hexadecimal number; 0 when the text is empty or malformed.
// Leading blanks are skipped; anything after the number makes it malformed.
std::int16_t TextToInt(std::string_view text);  // low 16 bits of the value
std::int32_t TextToLong(std::string_view text);
// True when the text is a number those two read, not a malformed one.
bool IsNumberText(std::string_view text);

}  // namespace quilmet::console
