/*
 * Pads, cuts and upper-cases short texts and converts integers to decimal text and back. Results
 * are built in fixed-capacity texts returned by value, so nothing is allocated and no state is
 * shared between calls. Number reading goes through one strict parser that reports malformed input
 * as an empty optional; the callers turn that into 0 or into a yes-or-no answer.
 */
#include "console/text_helpers.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quilmet::console {

namespace {

// A width of at most 255 fits the capacity of Text, so the fill needs no bounds check.
Text Filled(std::uint8_t width, char fill) {
    Text result;
    std::fill_n(result.chars.data(), width, fill);
    result.length = width;
    return result;
}

std::size_t Shorter(std::size_t a, std::size_t b) { return a < b ? a : b; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The shared number reader: the 32-bit value, or nothing when malformed.
std::optional<std::uint32_t> ReadNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    if (at == text.size()) return std::nullopt;

    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
        if (at == text.size()) return std::nullopt;
    }

    std::uint32_t value = 0;
    std::size_t digitsStart;
    if (text[at] == '$') {
        ++at;
        digitsStart = at;
        for (; at < text.size(); ++at) {
            int digit = HexDigitValue(text[at]);
            if (digit < 0) break;
            // Tested before the shift, so leading zeros cost nothing: $0FFFFFFFF is read,
            // $100000000 is refused.
            if (value & 0xF0000000u) return std::nullopt;  // a set bit would leave 32 bits
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
    } else {
        digitsStart = at;
        std::uint64_t decimal = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
            decimal = decimal * 10 + static_cast<std::uint64_t>(text[at] - '0');
            // Checked after each digit, so the 64-bit sum cannot wrap however long the text is.
            // The limit applies before the sign.
            if (decimal > 0x7FFFFFFFu) return std::nullopt;
        }
        value = static_cast<std::uint32_t>(decimal);
    }
    // Refuses a sign or $ without digits, and anything left over, a trailing blank included.
    if (at == digitsStart || at != text.size()) return std::nullopt;
    // Unsigned negation wraps, so -$1 becomes 0xFFFFFFFF, which TextToLong returns as -1.
    return negative ? 0u - value : value;
}

}  // namespace

Text LeftAlign(std::string_view text, std::uint8_t width, char fill) {
    Text result = Filled(width, fill);
    std::copy_n(text.data(), Shorter(text.size(), width), result.chars.data());
    return result;
}

Text RightAlign(std::string_view text, std::uint8_t width, char fill) {
    Text result = Filled(width, fill);
    if (text.size() <= width) {
        std::copy_n(text.data(), text.size(), result.chars.data() + (width - text.size()));
    } else {
        // With width 3, "-1234" becomes "-12".
        std::copy_n(text.data(), width, result.chars.data());
    }
    return result;
}

Text LeftPart(std::uint8_t count, std::string_view text) {
    return Text{text.substr(0, Shorter(count, text.size()))};
}

Text UpperText(std::string_view text) {
    Text result{text};
    for (std::size_t i = 0; i < result.length; ++i) {
        char& c = result.chars[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    return result;
}

Text IntToText(std::int32_t value) {
    std::array<char, kLongestDecimal> digits;
    char* const end = digits.data() + digits.size();
    const char* start = DecimalBefore(end, value);
    return Text{std::string_view(start, static_cast<std::size_t>(end - start))};
}

BoundedText<20> DecimalText(std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so the buffer filled from its end cannot underrun.
    std::array<char, 20> digits;
    std::size_t start = digits.size();
    // The body runs once even for 0, which gives "0".
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return BoundedText<20>{std::string_view(digits.data() + start, digits.size() - start)};
}

std::int16_t TextToInt(std::string_view text) {
    // Keeps the low 16 bits: "65535" gives -1 and "70000" gives 4464.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(ReadNumber(text).value_or(0)));
}

std::int32_t TextToLong(std::string_view text) {
    return static_cast<std::int32_t>(ReadNumber(text).value_or(0));
}

// Tells a real "0" from malformed text, which the two readers above both return as 0.
bool IsNumberText(std::string_view text) { return ReadNumber(text).has_value(); }

}  // namespace quilmet::console
