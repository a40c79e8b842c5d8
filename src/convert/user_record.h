// One record of the Maximus user file USER.BBS, exactly as stored.
//
// Maximus 2 writes 240-byte records; Maximus 3 writes 460-byte ones whose
// first 240 bytes keep Maximus 2's offsets, except that the privilege moved
// from byte 140 to a 16-bit level at 404.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quilmet::convert {

inline constexpr std::size_t kUserRecordSize = 240;      // a Maximus 2 record
inline constexpr std::size_t kMaximus3RecordSize = 460;  // struct_len 23 x 20

enum class UserLayout : std::uint8_t { kMaximus2, kMaximus3 };

constexpr std::size_t RecordSizeOf(UserLayout layout) {
    return layout == UserLayout::kMaximus3 ? kMaximus3RecordSize : kUserRecordSize;
}

// A Maximus 2 record fills bytes 0 to 239.
struct UserRecord {
    std::array<std::uint8_t, kMaximus3RecordSize> bytes{};
};

// The lowest level of each of the twelve privilege classes, ascending.
using PrivLevels = std::array<std::uint16_t, 12>;
// Maximus 3's shipped classes: Transient, Demoted, Limited, Normal, Worthy,
// Privil, Favored, Extra, Clerk, AsstSysop, Sysop and Hidden.
inline constexpr PrivLevels kDefaultPrivLevels{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 65535};

}  // namespace quilmet::convert
