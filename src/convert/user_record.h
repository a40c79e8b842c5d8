// One record of the Maximus user file USER.BBS, exactly as stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quilmet::convert {

inline constexpr std::size_t kUserRecordSize = 240;

struct UserRecord {
    std::array<std::uint8_t, kUserRecordSize> bytes{};
};

}  // namespace quilmet::convert
