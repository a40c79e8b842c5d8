// Builders shared by the conversion tests: user records from a few patched
// byte runs, and entries and record images made from them the way a run
// makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "convert/dbf_record.h"
#include "convert/decode_user_record.h"
#include "convert/user_record.h"
#include "convert/userlog_entry.h"

namespace quilmet::convert::testing_support {

// Bytes written into a record from `offset` on.
struct Patch {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A 32-bit value as USER.BBS stores it, least significant byte first.
inline std::vector<std::uint8_t> Le32(std::int32_t value) {
    return quilmet::testing::LittleEndian32Bytes(static_cast<std::uint32_t>(value));
}

inline UserRecord MakeRecord(std::initializer_list<Patch> patches, std::uint8_t fill = 0) {
    UserRecord record;
    record.bytes.fill(fill);
    for (const Patch& patch : patches) {
        for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
            record.bytes.at(patch.offset + i) = patch.bytes[i];
        }
    }
    return record;
}

// The entry of a run with no configuration keys after decoding `record`.
inline UserlogEntry Decoded(const UserRecord& record, const PrivMap& privMap = {}) {
    UserlogEntry entry;
    SetEntryDefaults(entry);
    DecodeUserFields(record, UserLayout::kMaximus2, privMap, kDefaultPrivLevels, entry);
    return entry;
}

inline std::string LaidOut(const UserlogEntry& entry) {
    DbfRecord image;
    image.bytes.fill('#');
    LayOutRecord(entry, image);
    return {image.bytes.begin(), image.bytes.end()};
}

template <std::size_t Max>
std::string Str(const BoundedText<Max>& text) {
    return std::string(text.View());
}

}  // namespace quilmet::convert::testing_support
