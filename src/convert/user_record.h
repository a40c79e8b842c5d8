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

// Byte 161 of every record: its length divided by 20 (Maximus 2 writes 12).
inline constexpr std::size_t kStructLenOffset = 161;
// Maximus 3: the user's 16-bit privilege level, read through the classes.
inline constexpr std::size_t kLevelOffset = 404;

// The layout of a user file of `fileSize` bytes whose first record holds
// `structLen` at byte 161 (0 for a file too short for one): Maximus 3's when
// that gives 460-byte records and the file is a whole number of them.
constexpr UserLayout UserLayoutOf(std::uint64_t fileSize, std::uint8_t structLen) {
    const std::uint64_t length = std::uint64_t{structLen} * 20;
    return length == kMaximus3RecordSize && fileSize % length == 0 ? UserLayout::kMaximus3
                                                                   : UserLayout::kMaximus2;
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
