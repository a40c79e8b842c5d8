// The 125 fields of a USERLOG.DBF record, in record order.
//
// This table is the only statement of the layout: the record writer lays
// records out from it and the template generator writes the dBase field
// descriptors from it. Positions follow from the widths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/dbf_record.h"
#include "convert/userlog_entry.h"

namespace quilmet::convert {

enum class Rendering : std::uint8_t {
    kText,       // left-aligned, blank-filled
    kNumber,     // decimal, right-aligned, blank-filled
    kLogical,    // "T" or "F"
    kCharacter,  // one byte as it is
};

// One member's value as the record writer needs it.
struct FieldValue {
    std::string_view text;
    std::int32_t number = 0;  // 8- and 16-bit members zero-extended
    bool flag = false;
    char character = ' ';
};

// Where a field's value comes from, and so how often it can change.
enum class Origin : std::uint8_t {
    kUserRecord,  // decoded from each user record
    kConfigured,  // a start-up default that QUILMET.CFG may change
    kConstant,    // the same in every record of every run
};

struct FieldSpec {
    std::string_view name;  // the dBase field name
    std::uint8_t width;
    Rendering rendering;
    Origin origin;
    // What fills the field, in a sysop's words: the USER.BBS bytes and how
    // they are decoded, the QUILMET.CFG key and its default, or the constant.
    // The field reference in doc/field-reference.md and the man page is made from it.
    std::string_view source;
    FieldValue (*value)(const UserlogEntry& entry);
};

// dBase field type: C for texts and the letter, N for numbers, L for flags.
constexpr char DbfTypeOf(Rendering rendering) {
    switch (rendering) {
        case Rendering::kNumber: return 'N';
        case Rendering::kLogical: return 'L';
        default: return 'C';
    }
}

inline constexpr std::size_t kFieldCount = 125;
inline constexpr std::size_t kLongestField = 64;

extern const std::array<FieldSpec, kFieldCount> kFields;
// Byte position of each field within the record.
extern const std::array<std::uint16_t, kFieldCount> kFieldPositions;

}  // namespace quilmet::convert
