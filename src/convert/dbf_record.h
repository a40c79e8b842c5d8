// The image of one dBase record, and how an entry is laid out into it: the
// deletion flag, then the 125 fields of the layout table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/userlog_entry.h"

namespace quilmet::convert {

inline constexpr std::size_t kDbfRecordSize = 838;

struct DbfRecord {
    std::array<char, kDbfRecordSize> bytes{};
};

// "T" for a true flag, "F" for a false one.
constexpr char LogicalChar(bool flag) { return flag ? 'T' : 'F'; }

// Writes the first `width` characters of text (cut to 64, blank-filled) at
// `position`; bytes are copied as they are, NUL and bytes above 127 included.
void PutField(DbfRecord& record, std::uint16_t position, std::uint16_t width,
              std::string_view text);
// Fills the whole 838-byte image from the entry: the deletion flag, then
// every field of the layout table.
void LayOutRecord(const UserlogEntry& entry, DbfRecord& record);
// Lays out only the fields whose values come from the user record. The
// others are the same for every user of a run, so on an image that
// LayOutRecord filled once in the run this gives the bytes LayOutRecord
// would, at a fraction of the cost. Made from the field table at compile
// time (user_field_layout.h), so it is defined beside the table. `record`
// is the image's first byte.
void LayOutUserFields(const UserlogEntry& entry, char* record);
inline void LayOutUserFields(const UserlogEntry& entry, DbfRecord& record) {
    LayOutUserFields(entry, record.bytes.data());
}

}  // namespace quilmet::convert
