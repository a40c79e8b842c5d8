// The record writer's fast path, made at compile time from the field table.
//
// Per user only the fields whose values come from the user record are laid
// out; the others stay in the image as LayOutRecord left them. Each of those
// fields becomes straight-line code with its position, width and rendering
// as constants and its member read directly: no call through the table's
// value pointers, which would cost a mispredicted branch per field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "console/text_helpers.h"
#include "convert/dbf_record.h"
#include "convert/record_layout.h"

namespace quilmet::convert::user_field_layout {

// Copies `count` bytes, at most 32, in two overlapping moves of a constant
// size: a library call per field would cost more than the copy.
inline void CopyShort(char* to, const char* from, std::size_t count) {
    if (count >= 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else if (count >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + count - 2, from + count - 2, 2);
    } else if (count == 1) {
        to[0] = from[0];
    }
}

template <std::size_t kWidth>
inline void PutText(char* field, std::string_view text) {
    const std::size_t copied = text.size() < kWidth ? text.size() : kWidth;
    std::memset(field, ' ', kWidth);
    if constexpr (kWidth <= 32) {
        CopyShort(field, text.data(), copied);
    } else {
        std::memcpy(field, text.data(), copied);
    }
}

constexpr std::uint64_t PowerOfTen(std::size_t exponent) {
    std::uint64_t power = 1;
    for (std::size_t i = 0; i < exponent; ++i) power *= 10;
    return power;
}

// A number that fits its field (every 8- and 16-bit value in the fields of
// the table but the two-digit ones, every 32-bit value that is not negative)
// is written position by position, leading zeros as blanks: as many steps as
// the field is wide, with nothing to mispredict. Any other is made aside and
// cut to its leading characters.
template <std::size_t kWidth>
inline void PutNumber(char* field, std::int32_t value) {
    if (value >= 0 && static_cast<std::uint64_t>(value) < PowerOfTen(kWidth)) {
        auto rest = static_cast<std::uint32_t>(value);
        for (std::size_t i = kWidth; i-- > 0;) {
            field[i] = rest != 0 || i == kWidth - 1 ? static_cast<char>('0' + rest % 10) : ' ';
            rest /= 10;
        }
        return;
    }
    std::memset(field, ' ', kWidth);
    if (console::DecimalLength(value) <= kWidth) {
        console::DecimalBefore(field + kWidth, value);
    } else {
        std::array<char, console::kLongestDecimal> digits;
        char* const end = digits.data() + digits.size();
        CopyShort(field, console::DecimalBefore(end, value), kWidth);  // sign, leading digits
    }
}

template <std::size_t kWidth>
inline void PutCharacter(char* field, char character) {
    field[0] = character;
    std::memset(field + 1, ' ', kWidth - 1);
}

template <const std::array<FieldSpec, kFieldCount>& kTable, std::size_t kIndex>
constexpr std::uint16_t PositionOf() {
    std::uint16_t position = 1;  // byte 0 is the deletion flag
    for (std::size_t i = 0; i < kIndex; ++i) {
        position = static_cast<std::uint16_t>(position + kTable[i].width);
    }
    return position;
}

template <const std::array<FieldSpec, kFieldCount>& kTable, Origin kOrigin, std::size_t kIndex>
inline void PutFieldOfOrigin(const UserlogEntry& entry, char* record) {
    constexpr FieldSpec kField = kTable[kIndex];
    if constexpr (kField.origin == kOrigin) {
        static_assert(kField.width >= 1 && kField.width <= kLongestField);
        char* field = record + PositionOf<kTable, kIndex>();
        // A constant function pointer: the compiler reads the member in place.
        const FieldValue value = kField.value(entry);
        if constexpr (kField.rendering == Rendering::kText) {
            PutText<kField.width>(field, value.text);
        } else if constexpr (kField.rendering == Rendering::kNumber) {
            PutNumber<kField.width>(field, value.number);
        } else if constexpr (kField.rendering == Rendering::kLogical) {
            PutCharacter<kField.width>(field, LogicalChar(value.flag));
        } else {
            PutCharacter<kField.width>(field, value.character);
        }
    }
}

template <const std::array<FieldSpec, kFieldCount>& kTable, Origin kOrigin, std::size_t... kIndex>
inline void PutFieldsOfOrigin(const UserlogEntry& entry, char* record,
                              std::index_sequence<kIndex...>) {
    (PutFieldOfOrigin<kTable, kOrigin, kIndex>(entry, record), ...);
}

// Lays out, in record order, every field of `kTable` whose origin is `kOrigin`.
template <const std::array<FieldSpec, kFieldCount>& kTable, Origin kOrigin>
inline void LayOutFieldsOfOrigin(const UserlogEntry& entry, char* record) {
    PutFieldsOfOrigin<kTable, kOrigin>(entry, record, std::make_index_sequence<kFieldCount>{});
}

}  // namespace quilmet::convert::user_field_layout
