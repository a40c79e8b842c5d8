// Small text and number helpers shared by every subsystem.
//
// Their behaviour at the edges is relied upon: a number too long for its
// field keeps its leading characters, and an unreadable number becomes 0
// without a message.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text.h"

namespace quilmet::console {

// Exactly `width` characters: the text's first characters, then `fill`.
Text LeftAlign(std::string_view text, std::uint8_t width, char fill);
// Exactly `width` characters: `fill`, then the text; a longer text keeps its
// first `width` characters (its sign and leading digits).
Text RightAlign(std::string_view text, std::uint8_t width, char fill);
// The first `count` characters, or the whole text when it is shorter.
Text LeftPart(std::uint8_t count, std::string_view text);
// a to z upper-cased; every other byte, code page 437 letters included, kept.
Text UpperText(std::string_view text);
// Shortest decimal text: "-" for negatives, no leading zeros, no fill.
Text IntToText(std::int32_t value);
// The longest of those texts, "-2147483648".
inline constexpr std::size_t kLongestDecimal = 11;
// The length of IntToText(value), found without a branch on the value.
constexpr std::size_t DecimalLength(std::int32_t value) {
    constexpr std::uint32_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // 0 counts as 1, which has as many digits.
    const std::uint32_t counted = magnitude | 1u;
    // floor(log10) from the bit length (1233 / 4096 is just above log10(2)),
    // one too large at most.
    const std::size_t estimate = (std::bit_width(counted) * 1233u) >> 12;
    const std::size_t digits = estimate + 1 - (counted < kPowersOfTen[estimate] ? 1 : 0);
    return digits + (value < 0 ? 1 : 0);
}
// Writes the text of IntToText(value) so that it ends just before `end`, and
// returns where it starts: for fields and counters that need no Text.
inline char* DecimalBefore(char* end, std::int32_t value) {
    // Two digits at a time from a table: the record's number fields are
    // written for every user.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Work on the magnitude in unsigned arithmetic so that -2^31 is exact.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    while (magnitude >= 100) {
        const std::uint32_t pair = magnitude % 100;
        magnitude /= 100;
        end -= 2;
        end[0] = kPairs[2 * pair];
        end[1] = kPairs[2 * pair + 1];
    }
    if (magnitude >= 10) {
        end -= 2;
        end[0] = kPairs[2 * magnitude];
        end[1] = kPairs[2 * magnitude + 1];
    } else {
        *--end = static_cast<char>('0' + magnitude);
    }
    if (value < 0) *--end = '-';
    return end;
}
// Decimal text of a size or count of any magnitude.
BoundedText<20> DecimalText(std::uint64_t value);
// Decimal or $-hexadecimal number; 0 when the text is empty or malformed.
// Leading blanks are skipped; anything after the number makes it malformed.
std::int16_t TextToInt(std::string_view text);  // low 16 bits of the value
std::int32_t TextToLong(std::string_view text);
// True when the text is a number those two read, not a malformed one.
bool IsNumberText(std::string_view text);
// Appends `bytes` to `line` as a message line names a file: a control byte
// (or DEL) as \xHH, so that a name cannot split the line or reach a
// terminal as a control. `line` is any text with Append(std::string_view).
template <typename Line>
void AppendEscaped(Line& line, std::string_view bytes) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (const char& c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line.Append(std::string_view{&c, 1});
            continue;
        }
        const char escaped[] = {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
        line.Append(std::string_view{escaped, sizeof escaped});
    }
}

}  // namespace quilmet::console
