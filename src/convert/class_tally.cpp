#include "convert/class_tally.h"

#include <bit>

#include "convert/decode_user_record.h"

namespace quilmet::convert {

void CountClass(ClassTally& tally, std::uint16_t level, const PrivLevels& levels) {
    tally.counted = true;
    ++tally.users;
    const std::uint8_t index = PrivilegeIndexOfLevel(level, levels);
    ++tally.inClass[index];
    if (levels[index] == level) return;
    ++tally.usersOffClass;
    tally.offClass[level / 64] |= std::uint64_t{1} << (level % 64);
}

OffClassLevels FindOffClassLevels(const ClassTally& tally) {
    OffClassLevels found;
    for (std::size_t word = 0; word < tally.offClass.size(); ++word) {
        std::uint64_t bits = tally.offClass[word];
        found.distinct += static_cast<std::uint64_t>(std::popcount(bits));
        for (; bits != 0 && found.shown < found.lowest.size(); bits &= bits - 1) {
            found.lowest[found.shown++] = static_cast<std::uint16_t>(
                word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
    }
    return found;
}

}  // namespace quilmet::convert
