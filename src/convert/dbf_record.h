// The image of one dBase record: the deletion flag, then 125 fields.
#pragma once

#include <array>
#include <cstddef>

namespace quilmet::convert {

inline constexpr std::size_t kDbfRecordSize = 838;

struct DbfRecord {
    std::array<char, kDbfRecordSize> bytes{};
};

}  // namespace quilmet::convert
