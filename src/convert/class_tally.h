// How the levels of a Maximus 3 user base (460-byte records, or NG's
// database) meet the class levels in force, PRIV_LEVELS or the twelve of
// Maximus 3's shipped ACCESS.CTL: how many users fall in each class, and
// which levels are none of the class levels. A board with classes of its
// own and no PRIV_LEVELS has such levels, and its users' classes are then
// a guess the sysop must hear of.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/user_record.h"

namespace quilmet::convert {

inline constexpr std::size_t kClassCount = PrivLevels{}.size();

struct ClassTally {
    bool counted = false;     // levels were read
    std::uint64_t users = 0;  // the users to export counted
    std::array<std::uint64_t, kClassCount> inClass{};
    std::uint64_t usersOffClass = 0;                   // those whose level is no class level
    std::array<std::uint64_t, 65536 / 64> offClass{};  // those levels, a bit each
};

// Counts a user to export of `level` against `levels`.
void CountClass(ClassTally& tally, std::uint16_t level, const PrivLevels& levels);

// The levels found that are no class level: the lowest few, and how many
// there are in all.
inline constexpr std::size_t kOffClassLevelsShown = 5;
struct OffClassLevels {
    std::array<std::uint16_t, kOffClassLevelsShown> lowest{};
    std::size_t shown = 0;
    std::uint64_t distinct = 0;
};
OffClassLevels FindOffClassLevels(const ClassTally& tally);

}  // namespace quilmet::convert
