// File names on Windows: the exporter's names are code page 437 bytes, as
// its screen shows them; the wide file calls take UTF-16. Shared by the
// Windows file layer and the Windows file replacement only.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/cp437.h"

namespace quilmet::console {

// A NUL-terminated UTF-16 copy of a code page 437 name. Bytes below 0x80
// stay as they are (a control character remains one, so that the system
// refuses it as it would on DOS); a name too long for the buffer is cut.
template <std::size_t Capacity>
struct WideName {
    std::array<wchar_t, Capacity + 1> chars{};

    explicit WideName(std::string_view name) {
        std::size_t length = name.size() < Capacity ? name.size() : Capacity;
        for (std::size_t i = 0; i < length; ++i) {
            auto byte = static_cast<unsigned char>(name[i]);
            chars[i] = static_cast<wchar_t>(byte < 0x80 ? byte : kCp437ToUnicode[byte]);
        }
        chars[length] = L'\0';
    }
    const wchar_t* c_str() const { return chars.data(); }
};

// The code page 437 byte for a UTF-16 character of a name; false when the
// code page has none.
constexpr bool NarrowNameCharacter(wchar_t wide, char& narrow) {
    if (wide < 0x80) {
        narrow = static_cast<char>(wide);
        return true;
    }
    for (std::size_t byte = 0x80; byte < kCp437ToUnicode.size(); ++byte) {
        if (kCp437ToUnicode[byte] == wide) {
            narrow = static_cast<char>(byte);
            return true;
        }
    }
    return false;
}

}  // namespace quilmet::console
