// Bounded texts: the exporter's length-counted byte strings.
//
// Every stored text has a fixed maximum length; assigning or appending more
// keeps the first characters and silently drops the rest, as the DOS
// original's string types did. Characters are code page 437 bytes held in
// `char`; any byte value, NUL included, may occur.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quilmet::console {

template <std::size_t Max>
struct BoundedText {
    static_assert(Max > 0 && Max <= 255, "texts hold at most 255 characters");

    std::uint8_t length = 0;
    // Only the first `length` characters are ever read; leaving the rest
    // uninitialised keeps the many short-lived texts of a record cheap.
    std::array<char, Max> chars;

    constexpr BoundedText() = default;
    // Implicit on purpose: a literal or any other text can be stored into a
    // bounded one, which keeps what fits.
    constexpr BoundedText(std::string_view text) { Assign(text); }
    constexpr BoundedText(const char* text) { Assign(text); }

    static constexpr std::size_t Capacity() { return Max; }
    constexpr std::size_t Length() const { return length; }
    constexpr bool Empty() const { return length == 0; }
    constexpr std::string_view View() const { return {chars.data(), length}; }
    constexpr operator std::string_view() const { return View(); }
    constexpr char operator[](std::size_t index) const { return chars[index]; }

    constexpr void Clear() { length = 0; }
    constexpr void Assign(std::string_view text) {
        length = 0;
        Append(text);
    }
    constexpr void Append(std::string_view text) {
        std::size_t room = Max - length;
        std::size_t count = text.size() < room ? text.size() : room;
        std::copy_n(text.data(), count, chars.data() + length);
        length = static_cast<std::uint8_t>(length + count);
    }
    constexpr void Append(char character) {
        if (length < Max) chars[length++] = character;
    }
};

template <std::size_t A, std::size_t B>
constexpr bool operator==(const BoundedText<A>& left, const BoundedText<B>& right) {
    return left.View() == right.View();
}

// The general text of the helpers: up to 255 characters.
using Text = BoundedText<255>;

// A line of up to Size bytes, longer than a Text may be (a message that
// names whole paths): what does not fit is dropped.
template <std::size_t Size>
struct LineBuffer {
    std::array<char, Size> chars;
    std::size_t length = 0;
    void Append(std::string_view text) {
        const std::size_t count = std::min(text.size(), chars.size() - length);
        std::copy_n(text.data(), count, chars.data() + length);
        length += count;
    }
    std::string_view View() const { return {chars.data(), length}; }
};

}  // namespace quilmet::console
